#!/usr/bin/env bash
# Installs what is missing, builds and starts Corvane.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF >/dev/null
cmake --build build --target corvane-app
exec build/corvane "$@"
