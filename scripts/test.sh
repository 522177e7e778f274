#!/usr/bin/env bash
# Sets up the machine, builds everything once and runs every test:
#   1. one clang build: the libraries with AddressSanitizer, UBSan and the
#      fuzzers' coverage instrumentation, unoptimised (optimising the
#      instrumented code took over half of the build, and most tests' time
#      goes to the sanitizers' allocator, Qt and the programs they drive)
#      but for the few that corpus and compiler tests spend their time in
#      (the ActionScript compiler, the decompilers, the SWF reader, sound,
#      rendering and SVG), test code unoptimised and plain, the benchmarks
#      only parsed (the test run never runs them), all linked by lld (ld
#      takes twice as long over the sanitizers' large objects); every unit,
#      GUI, player and integration test runs, with a deadline factor for
#      this machine;
#   2. every libFuzzer target from its seed corpus for a share of a fixed time.
# Both steps run with a temporary folder of their own, which must be empty
# after each: a test or target that leaves files behind fails the run.
# Outside tools the tests need are required: a test that cannot find one
# fails instead of being skipped.
# Set TESSEL_QUICK=1 to skip step 2. TESSEL_FUZZ_BUDGET is the wall-clock
# seconds all fuzz targets share (default 180).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS

# Each phase's time, and at the end of every run, passed or failed, the
# slowest tests and where the movie player's time went, so that growth shows
# in every log.
# Processor time is that of the programs the phase ran and waited for (the
# waited-for children's user and system seconds), so a phase's share of the
# run's processor time shows beside its wall time.
phases=()
phase_started=$SECONDS
children_cpu() {  # the children's user + system seconds so far, in hundredths
  LC_ALL=C awk -v tick="$(getconf CLK_TCK)" '{
    sub(/^.*\) /, "")  # past the command name, which may hold spaces
    printf "%d\n", ($14 + $15) * 100 / tick }' "/proc/$$/stat"
}
phase_cpu=$(children_cpu)
phase_done() {
  local cpu
  cpu=$(children_cpu)
  phases+=("$1: $((SECONDS - phase_started)) s, processor $(((cpu - phase_cpu) / 100)) s")
  phase_started=$SECONDS phase_cpu=$cpu
}
report() {
  echo "== times"
  local p
  for p in "${phases[@]}"; do echo "-- $p"; done
  echo "-- in all: $((SECONDS - started)) s, processor $(($(children_cpu) / 100)) s"
  if [ -f build-ci/ctest.log ]; then
    echo "== the 20 slowest tests"
    # ctest's entries (a program run whole is one, its tests are in the
    # results log) and the tests of the programs run whole.
    # (awk, not head, takes the first lines: under pipefail a closed pipe would
    # end the script.)
    { sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: (.*[^ .]) \.+ *[^ ]*[A-Za-z]+ +([0-9.]+) sec$/\2 \1/p' build-ci/ctest.log
      if [ -f "${TESSEL_TEST_LOG:-}" ]; then
        awk '{ t = $1; $1 = ""; $2 = ""; print t, substr($0, 3) }' "$TESSEL_TEST_LOG"
      fi
    } | sort -rn | awk 'NR <= 20 { t = $1; $1 = ""; printf "%8.1f s %s\n", t, substr($0, 2) }'
  fi
  if [ -s "${TESSEL_TEST_LOG:-}" ]; then
    awk '{ n[$2]++; p[$3] = 1 } END { programs = 0; for (k in p) programs++
      printf "== tests of the programs run whole: %d passed, %d flaky, %d failed, %d skipped, in %d programs\n",
        n["passed"], n["flaky"], n["failed"], n["skipped"], programs }' "$TESSEL_TEST_LOG"
  fi
  if [ -f build-ci/ctest.log ]; then
    # A test that failed and passed when run again (ctest's second try) is
    # flaky: it passes the run, and is named here to be mended.
    local flaky
    flaky=$(sed -nE 's/^ +Test +#[0-9]+: (.*[^ .]) \.+ +Passed +[0-9.]+ sec$/\1/p' build-ci/ctest.log
            if [ -f "${TESSEL_TEST_LOG:-}" ]; then
              awk '$2 == "flaky" { $1 = ""; $2 = ""; print substr($0, 3) }' "$TESSEL_TEST_LOG"
            fi)
    if [ -n "$flaky" ]; then
      echo "== tests that failed and then passed when run again (flaky: mend them)"
      sed 's/^/-- /' <<<"$flaky"
    fi
  fi
  if [ -s build-ci/player-movies.log ]; then
    echo "== the player: movies by what ended them (count, seconds of tab time)"
    awk '{ n[$2]++; t[$2] += $1 / 1000; all += $1 / 1000 } END {
      for (k in n) printf "-- %-9s %5d %8.1f s\n", k, n[k], t[k]; printf "-- all       %5d %8.1f s\n", NR, all }' \
      build-ci/player-movies.log
  fi
}
# finish <failed> <status>: the report, the closing count and the exit.
finish() {
  report
  echo
  echo "$passed passed, $1 failed"
  exit "$2"
}

bash scripts/setup.sh
phase_done "set-up"

# A job for each core, as far as memory goes: a sanitized link takes about a
# gigabyte and a test with its browser about as much, and a machine of many
# cores and little memory would otherwise have the kernel kill a compiler or
# linker midway, which ninja reports without a word. Links, the largest,
# get a pool of their own.
available_kib() { awk '/^MemAvailable:/ { print $2 }' /proc/meminfo; }
mem_mib=$(( $(available_kib) / 1024 ))
cores=$(nproc)
jobs=$(( mem_mib / 1536 ))
jobs=$(( jobs < 1 ? 1 : jobs > cores ? cores : jobs ))
link_jobs=$(( mem_mib / 2560 ))
link_jobs=$(( link_jobs < 1 ? 1 : link_jobs > jobs ? jobs : link_jobs ))
# resources: what the machine has now, for the log of a run that fails on it
resources() {
  echo "-- $cores cores, $(LC_ALL=C awk -v k="$(available_kib)" 'BEGIN { printf "%.1f", k / 1048576 }') GiB of memory available," \
    "$(df -Pk . | LC_ALL=C awk 'NR == 2 { printf "%.1f", $4 / 1048576 }') GiB of disk free here"
}
echo "== this machine"
resources
echo "-- $jobs jobs at once, $link_jobs of them links"
# Let ccache reuse objects across clones in other folders. It takes a
# source's headers from the compiler's dependency file instead of running the
# preprocessor first (which costs a tenth of a cold build), and takes objects
# made with a precompiled header.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_SLOPPINESS=pch_defines,time_macros
export CTEST_OUTPUT_ON_FAILURE=1
export TESSEL_REQUIRE_TOOLS=1
passed=0
failed=0
# run_ctest <build dir> [ctest args]: runs the tests, adds to the totals and
# stops the script when one fails.
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  local rc=0
  # A test that fails runs once more: one that passes then is flaky and is
  # named in the report, one that fails again fails the run.
  (cd "$dir" && ctest -j "$test_jobs" --repeat until-pass:2 "$@") 2>&1 | tee "$log" || rc=$?
  cp "$log" "$dir/ctest.log"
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
    # The run leaves stacks unsymbolised (symbolising at every exit costs a
    # second a test); the failed tests run again with names in their stacks.
    echo "== the failed tests again, with symbolised stacks"
    (cd "$dir" && ASAN_OPTIONS="${ASAN_OPTIONS/symbolize=0/symbolize=1}" \
       UBSAN_OPTIONS="${UBSAN_OPTIONS/symbolize=0/symbolize=1}" ctest --rerun-failed "$@") || true
    phase_done "tests"
    finish "$failed" "$rc"
  fi
}

# A packager builds the program alone: the tree must configure without the
# tests, without the benchmarks and without both. Configuring is what each
# variant changes (the libraries and the program build the same), and it
# costs seconds; a variant that fails fails the run with its error.
# A packager without the movie player, which the install needs, learns it
# from the configure: configuring with the player's folder pointed where it
# is not must stop, saying so.
echo "== the packagers' variants configure"
variants=("-DTESSEL_TESTS=OFF" "-DTESSEL_BENCH=OFF" "-DTESSEL_TESTS=OFF -DTESSEL_BENCH=OFF")
no_player="-DTESSEL_TESTS=OFF -DTESSEL_BENCH=OFF -DTESSEL_RUFFLE_DIR=/nonexistent/ruffle"
variant_pids=() variant_dirs=()
for variant in "${variants[@]}" "$no_player"; do
  dir=$(mktemp -d)
  # shellcheck disable=SC2086  # the variant's options are words
  CC=clang CXX=clang++ cmake -S . -B "$dir/build" -G Ninja $variant >"$dir/log" 2>&1 &
  variant_pids+=($!) variant_dirs+=("$dir")
done
variants_failed=0
for i in "${!variants[@]}"; do
  if ! wait "${variant_pids[$i]}"; then
    echo "-- ${variants[$i]}: the tree does not configure"
    { grep -A8 'CMake Error' "${variant_dirs[$i]}/log" || tail -n 30 "${variant_dirs[$i]}/log"; } | awk 'NR <= 40'
    variants_failed=$((variants_failed + 1))
  fi
  rm -rf "${variant_dirs[$i]}"
done
i=${#variants[@]}
if wait "${variant_pids[$i]}"; then
  echo "-- $no_player: the tree configures without the movie player"
  variants_failed=$((variants_failed + 1))
elif ! grep -q 'The movie player is missing: /nonexistent/ruffle/ruffle.js does not exist' "${variant_dirs[$i]}/log"; then
  echo "-- $no_player: the configure fails, but without saying the movie player is missing"
  tail -n 30 "${variant_dirs[$i]}/log"
  variants_failed=$((variants_failed + 1))
fi
rm -rf "${variant_dirs[$i]}"
phase_done "variants"
if [ "$variants_failed" -ne 0 ]; then
  finish "$variants_failed" 1
fi

echo "== build (clang; sanitizers and fuzz targets)"
# Each test and fuzz program holds its own copy of the libraries it tests,
# sanitized: they are most of the build's size. The programs are not
# position independent, which spares each the relocation of every pointer
# the sanitizers' tables hold (a fifth of a program, and work at every
# start); sections nothing uses are left out and the line tables are
# compressed. (Compiling every function into a section of its own would
# leave out a tenth more, for a twentieth more compile time.)
link_flags="-fuse-ld=lld -Wl,--gc-sections -Wl,--compress-debug-sections=zlib"
CC=clang CXX=clang++ cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O0 -gline-tables-only" -DCMAKE_C_FLAGS_SANITIZE="-O0 -gline-tables-only" \
  -DTESSEL_FUZZ=ON -DTESSEL_TEST_FLAGS="-O0 -fno-sanitize=all" -DTESSEL_BENCH_SYNTAX_ONLY=ON -DTESSEL_WERROR=ON \
  -DTESSEL_OPTIMISED_TARGETS="halvix_core;tessel_avm1;tessel_avm2;tessel_import_svg;tessel_swf_reader;tessel_swf_sound;tessel_swf_render" \
  -DCMAKE_EXE_LINKER_FLAGS="$link_flags -no-pie" -DCMAKE_SHARED_LINKER_FLAGS="$link_flags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$link_flags" \
  -DTESSEL_LINK_JOBS="$link_jobs" >/dev/null
# Programs run whole (tests/support/run_whole.py) note each test's result
# and time here.
export TESSEL_TEST_LOG=$root/build-ci/test-results.log
rm -f build-ci/ctest.log build-ci/player-movies.log "$TESSEL_TEST_LOG"
if ! cmake --build build-ci -j "$jobs"; then
  echo "== the build failed"
  resources
  finish 1 1
fi
phase_done "build"
# The run gets a temporary folder of its own: every test program works in a
# folder of its own inside it and removes it, so it must be as empty at the
# end as it is now.
run_tmp=$(mktemp -d)
# Tests that check what a user without rights may do run a child under
# another user id, which must pass through to their files.
chmod 711 "$run_tmp"
export TMPDIR=$run_tmp
# check_tmp <step>: fails the run when the step left anything in the run's
# temporary folder, and names what it left.
check_tmp() {
  if [ -n "$(ls -A "$TMPDIR")" ]; then
    echo "== $1 left these in the temporary folder:"
    ls -lA "$TMPDIR"
    finish "$((failed + 1))" 1
  fi
}
export ASAN_OPTIONS=detect_leaks=1:symbolize=0 UBSAN_OPTIONS=print_stacktrace=1:symbolize=0
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp"
# The sound library of the browsers (the player's and the program's) keeps
# its runtime files in the session's runtime folder, and without one (no
# login session, as under CI) in the temporary folder: it gets a folder of
# its own. (The session's runtime folder stays as it is: the program puts its
# private temporary folder there, which every test program has its own of.)
pulse_dir=$(TMPDIR=/tmp mktemp -d)
export PULSE_RUNTIME_PATH=$pulse_dir
trap 'rm -rf "$pulse_dir"' EXIT
# The player notes every movie it plays, for the report at the end.
export TESSEL_PLAYER_LOG=$root/build-ci/player-movies.log
# Much of a test run waits: player tests on the player, which plays movies
# in real time, journeys on the program they drive. Half as many tests again
# as there are cores run at once, so that the waiting ones leave no core
# idle; the resources keep what they share from crowding: the player has a
# tab per two cores (at least two, at most four) and takes one test more than
# it has tabs (one getting its movies ready), and journeys, which drive a
# whole program each and wait on it to draw, run one per two cores (at least
# two).
half=$(( jobs / 2 ))
# The deadline factor: how many times as long as on a quick machine every
# test may wait for what it waits on (a window, a file, a movie's traces, a
# program to start), so that a slow machine waits longer and a quick one
# no longer than the condition it waits for takes. It is the time a fixed
# piece of work takes here (a loop in the Python that the journeys run on,
# the fastest of three, against 0.3 s on a quick machine's core) times the
# crowding of a machine of fewer than four cores, where the run's programs,
# X servers and browsers share each core with more tests than the waits were
# first measured with.
calibrate() {
  /usr/bin/python3 - "$jobs" <<'PY'
import sys, time
def work():
    started = time.perf_counter()
    total = 0
    for i in range(3_000_000):
        total += i * i % 7
    return time.perf_counter() - started
speed = max(1.0, min(work() for _ in range(3)) / 0.3)
crowding = max(1.0, 4.0 / int(sys.argv[1]))
print(f"{speed:.2f} {speed * crowding:.1f}")
PY
}
read -r speed TESSEL_DEADLINE_FACTOR < <(calibrate)
export TESSEL_DEADLINE_FACTOR
echo "== deadline factor $TESSEL_DEADLINE_FACTOR (this machine's core: $speed times a quick one's time; $jobs cores)"
export TESSEL_PLAYER_TABS=$(( half < 2 ? 2 : half > 4 ? 4 : half ))
test_jobs=$(( jobs + half + 1 ))
cat >build-ci/ctest-resources.json <<EOF
{"version": {"major": 1, "minor": 0}, "local": [{
  "player": [{"id": "0", "slots": $(( TESSEL_PLAYER_TABS + 1 ))}],
  "desktop": [{"id": "0", "slots": $(( half < 2 ? 2 : half ))}]}]}
EOF
# The timeout only stops a test that hangs: the corpus tests take over ten
# minutes on a busy machine, and a slow one gets the deadline factor.
run_ctest build-ci --timeout "$(LC_ALL=C awk -v f="$TESSEL_DEADLINE_FACTOR" 'BEGIN { printf "%d", 1800 * f }')" --resource-spec-file "$root/build-ci/ctest-resources.json"
unset ASAN_OPTIONS UBSAN_OPTIONS
phase_done "tests"
check_tmp "the tests"

# Every fuzz target needs seeds, quick run or not.
mapfile -t targets < <(find build-ci/fuzz -type f -perm -u+x -name 'fuzz_*' | sort)
unseeded=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  if [ ! -d "fuzz/corpus/$name" ] || [ -z "$(ls -A "fuzz/corpus/$name")" ]; then
    echo "-- $name: no seed corpus in fuzz/corpus/$name"
    unseeded=$((unseeded + 1))
  fi
done
if [ "$unseeded" -ne 0 ]; then
  finish "$((failed + unseeded))" 1
fi

if [ "${TESSEL_QUICK:-0}" = 1 ]; then
  rmdir "$TMPDIR"
  finish "$failed" 0
fi

echo "== fuzz targets"
budget=${TESSEL_FUZZ_BUDGET:-180}
# The targets share the budget, $jobs at a time; each gets at least 2 s.
per=$(( budget * jobs / (${#targets[@]} > 0 ? ${#targets[@]} : 1) ))
[ "$per" -lt 2 ] && per=2
mkdir -p build-ci/artifacts
fuzz_one() {
  local target=$1 per=$2 root=$3
  local name corpus work log
  name=$(basename "$target")
  corpus="$root/fuzz/corpus/$name"
  work="build-ci/corpus/$name"
  log="build-ci/artifacts/$name.log"
  mkdir -p "$work"
  if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    echo "-- $name: no seed corpus in fuzz/corpus/$name"
    return 1
  fi
  local seeds=("$corpus")
  # The SWF readers also start from the movies of the outside corpus.
  case "$name" in fuzz_swf_reader | fuzz_swf_header_reader | fuzz_swf_tag_handlers)
    local outside="${TESSEL_CORPUS_DIR:-$root/../shared/corpus}" folder
    for folder in swf-avm1 swf-avm2 swf-other-writers; do
      [ -d "$outside/$folder" ] && seeds+=("$outside/$folder")
    done ;;
  esac
  if "$target" -max_total_time="$per" -print_final_stats=0 -rss_limit_mb=2560 \
       -artifact_prefix="build-ci/artifacts/$name-" "$work" "${seeds[@]}" >"$log" 2>&1; then
    echo "-- $name (${per}s): $(grep -E '^#[0-9]+' "$log" | tail -n 1 | cut -c1-100)"
  else
    echo "-- $name (${per}s): FAILED"
    tail -n 40 "$log"
    return 1
  fi
}
export -f fuzz_one
fuzz_failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ {} "$per" "$root" || fuzz_failed=1
phase_done "fuzzing"
if [ "$fuzz_failed" -ne 0 ]; then
  echo "fuzzing: a target failed or has no seed corpus"
  finish "$((failed + 1))" 1
fi
check_tmp "the fuzz targets"
rmdir "$TMPDIR"
echo "fuzzing: all ${#targets[@]} targets ran without a finding"
finish "$failed" 0
