#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# (default 30) on a copy of its seed corpus. Exits non-zero when a fuzzer
# finds a crash; the reproducer stays in fuzz-out/<fuzzer>/.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_reader fuzz_text
status=0
for fuzzer in fuzz_reader fuzz_text; do
  work="fuzz-out/$fuzzer"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp fuzz/corpus/"${fuzzer#fuzz_}"/* "$work/corpus/"
  echo "== $fuzzer: $secs s"
  if ! (cd "$work" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
        "../../build-fuzz/fuzz/$fuzzer" -max_total_time="$secs" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 corpus); then
    echo "$fuzzer failed; reproducer in $work" >&2
    status=1
  fi
done
exit $status
