#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The same compiler as the tests use.
CC=clang CXX=clang++ cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built build/src/Tessel/app/Tavisto. There is no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so it is not started."
  exit 0
fi
exec build/src/Tessel/app/Tavisto "$@"
