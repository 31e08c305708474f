#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# (default 30) on a copy of its seed corpus. Exits non-zero when a fuzzer
# finds a crash; the reproducer stays in fuzz-out/<fuzzer>/.
#
#   fuzz_reader       bytes -> binary reader and binary -> text converter
#   fuzz_text         text -> binary -> reader, and back to the same bytes
#   fuzz_diagram      bytes -> TdgDiagram::LoadFromStream, painted once, saved and loaded again
#   fuzz_diagramtext  the same for the text form, with fuzz/diagram.dict
#   fuzz_paste        clipboard contents pasted into a diagram that holds controls: a failed
#                     paste leaves its bytes as they were (with fuzz/diagram.dict)
#
# Undefined behaviour stops a run like a crash does; inputs that once showed a
# fault stay in the seed corpora (diagramtext/huge-width.txt: a block of width
# 1e300, painted).
#
# fuzz/diagram.dict is generated from the classes the program registers; this
# script generates it afresh and says so when the committed copy is out of date.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
supp="$PWD/fuzz/lsan.supp"
fuzzers=(fuzz_reader fuzz_text fuzz_diagram fuzz_diagramtext fuzz_paste)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target "${fuzzers[@]}"

dict=build-fuzz/diagram.dict
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 CORVANE_FUZZ_WRITE_DICT="$dict" \
  build-fuzz/fuzz/fuzz_diagramtext
if ! cmp -s "$dict" fuzz/diagram.dict; then
  echo "fuzz/diagram.dict is out of date (copy $dict over it); using the generated one" >&2
fi

status=0
for fuzzer in "${fuzzers[@]}"; do
  work="fuzz-out/$fuzzer"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp fuzz/corpus/"${fuzzer#fuzz_}"/* "$work/corpus/"
  args=()
  [[ $fuzzer == fuzz_diagramtext || $fuzzer == fuzz_paste ]] && args=(-dict="../../$dict")
  echo "== $fuzzer: $secs s"
  rc=0
  (cd "$work" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$supp" \
    "../../build-fuzz/fuzz/$fuzzer" -max_total_time="$secs" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 "${args[@]}" corpus 2>log) || rc=$?
  cat "$work/log" >&2
  if ((rc != 0)); then
    echo "$fuzzer failed; reproducer in $work" >&2
    status=1
  fi
done
exit $status
