#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the main build (GCC) with all unit, GUI and integration tests;
#   2. the model tests again under AddressSanitizer and UBSan;
#   3. each fuzz target briefly (clang, libFuzzer).
# Set TESSEL_QUICK=1 to run only step 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== main build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --timeout 600)

[ "${TESSEL_QUICK:-0}" = 1 ] && exit 0

echo "== sanitizer build of the model tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON \
  -DTESSEL_GUI=OFF -DTESSEL_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j "$jobs" --timeout 900 -LE gui)

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSEL_FUZZ=ON -DTESSEL_TESTS=OFF -DTESSEL_BENCH=OFF -DTESSEL_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzz_seconds=${TESSEL_FUZZ_SECONDS:-20}
mkdir -p build-fuzz/artifacts
for target in $(find build-fuzz/fuzz -maxdepth 4 -type f -perm -u+x -name 'fuzz_*' | sort); do
  name=$(basename "$target")
  corpus="$root/fuzz/corpus/$name"
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  echo "-- $name (${fuzz_seconds}s)"
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
    -artifact_prefix="build-fuzz/artifacts/$name-" "$work" "${seeds[@]}" 2>&1 | tail -n 3
done
echo "fuzzing: all targets ran without a finding"
