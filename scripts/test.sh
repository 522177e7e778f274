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
# Let ccache reuse objects across clones in other folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CTEST_OUTPUT_ON_FAILURE=1
passed=0
failed=0
# run_ctest <build dir> [ctest args]: runs the tests, adds to the totals and
# stops the script when one fails.
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  local rc=0
  (cd "$dir" && ctest -j "$jobs" "$@") 2>&1 | tee "$log" || rc=$?
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  if [ "$rc" -ne 0 ]; then
    echo "$passed passed, $failed failed"
    exit "$rc"
  fi
}

echo "== main build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
run_ctest build --timeout 600

if [ "${TESSEL_QUICK:-0}" = 1 ]; then
  echo "$passed passed, $failed failed"
  exit 0
fi

echo "== sanitizer build of the model tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON \
  -DTESSEL_GUI=OFF -DTESSEL_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest build-asan --timeout 900 -LE gui

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSEL_FUZZ=ON -DTESSEL_TESTS=OFF -DTESSEL_BENCH=OFF -DTESSEL_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers
fuzz_seconds=${TESSEL_FUZZ_SECONDS:-10}
mkdir -p build-fuzz/artifacts
for target in $(find build-fuzz/fuzz -type f -perm -u+x -name 'fuzz_*' | sort); do
  name=$(basename "$target")
  corpus="$root/fuzz/corpus/$name"
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  echo "-- $name (${fuzz_seconds}s)"
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  # The SWF readers also start from the movies of the outside corpus.
  case "$name" in fuzz_swf_reader | fuzz_swf_header_reader)
    for folder in swf-avm1 swf-avm2 swf-other-writers; do
      if [ -n "${TESSEL_CORPUS_DIR:-}" ] && [ -d "$TESSEL_CORPUS_DIR/$folder" ]; then
        seeds+=("$TESSEL_CORPUS_DIR/$folder")
      fi
    done ;;
  esac
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
    -artifact_prefix="build-fuzz/artifacts/$name-" "$work" "${seeds[@]}" 2>&1 | tail -n 3
done
echo "fuzzing: all targets ran without a finding"
echo
echo "$passed passed, $failed failed"
