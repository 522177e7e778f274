#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The same compiler as the tests use.
CC=clang CXX=clang++ cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/src/Tessel/app/Tavisto ]; then
  exec build/src/Tessel/app/Tavisto "$@"
fi
echo "Built. The application shell is not part of the tree yet, so there is no program to start."
