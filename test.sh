#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# With SANITIZE=1 the build uses AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON)
fi
# ccache, where the machine has it, keeps rebuilds of unchanged files short.
command -v ccache >/dev/null && flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
# The printing tests print to a CUPS PDF queue; this sets it up where it can.
scripts/cups.sh
cd "$dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
