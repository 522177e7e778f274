#!/usr/bin/env python3
"""Runs every test of a GoogleTest program in one process, as one ctest entry.

Starting a test program costs more than most of its tests: a program built
with the sanitizers and linked with Qt takes 0.05 to 0.3 s of processor time
to start and stop, several times what a unit test takes. Programs whose tests
share no outside resource (no player, no X server) therefore run whole, and
this script keeps what one ctest entry a test gave:

- a test that fails runs once more on its own: when it passes then, it is
  flaky (it passes the run and is named in the run's report to be mended),
  otherwise it fails the entry;
- a program that crashes or hangs in a test runs that test again on its own,
  and the tests it did not reach as a group;
- a failure that no test owns (a leak found at exit, a test that leaves
  files in the temporary folder) runs the whole program once more;
- each test's result and time go to the file TESSEL_TEST_LOG names, one line
  each ("<seconds> <passed|failed|flaky|skipped> <program>: <test>"), for the
  run's report.

Tests that must start in a process of their own (those that check what a
fresh process does) are named by GoogleTest patterns with --alone: the whole
run leaves them out, and each runs alone after it.

Usage: run_whole.py [--alone PATTERN]... PROGRAM [ARGS...]
Exit status: 0 when every test passed (at once or on its second try), 1
otherwise.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

RUN = re.compile(r"^\[ RUN      \] (\S+)")
ENDED = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+) \((\d+) ms\)")


class Result:
    def __init__(self):
        self.status = 0
        self.ended = {}  # test -> (status, seconds), in the order they ended
        self.unfinished = None  # the test running when the program stopped
        self.tmp_left = []


def run(program, args, tests=None):
    """Runs the program (only the given tests when given), echoing its output,
    and reads which tests passed, failed or were running when it stopped."""
    result = Result()
    command = [program] + args
    if tests is not None:
        command.append("--gtest_filter=" + ":".join(tests))
    # Each run gets a temporary folder of its own inside the run's, which must
    # be empty when the program ends, as it must be after the whole run.
    parent = os.environ.get("TMPDIR")
    tmp = tempfile.mkdtemp(prefix="whole-", dir=parent)
    os.chmod(tmp, 0o711)
    env = dict(os.environ, TMPDIR=tmp)
    running = None
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)

    def stop(signum, frame):  # ctest's timeout: stop the program too
        proc.kill()
        sys.exit(1)

    signal.signal(signal.SIGTERM, stop)
    for raw in proc.stdout:
        sys.stdout.buffer.write(raw)
        line = raw.decode("utf-8", "replace").rstrip("\n")
        m = RUN.match(line)
        if m:
            running = m.group(1)
            continue
        m = ENDED.match(line)
        if m:
            status = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}[m.group(1)]
            result.ended[m.group(2)] = (status, int(m.group(3)) / 1000.0)
            if m.group(2) == running:
                running = None
    sys.stdout.flush()
    result.status = proc.wait()
    result.unfinished = running
    for root, dirs, files in os.walk(tmp):
        result.tmp_left += [os.path.relpath(os.path.join(root, f), tmp) for f in files + dirs]
    subprocess.run(["rm", "-rf", tmp], check=False)
    if result.tmp_left:
        print(f"== the program left these in its temporary folder: {', '.join(sorted(result.tmp_left)[:10])}")
    return result


def listed(program, args):
    """The program's tests, in the order it runs them."""
    out = subprocess.run([program] + args + ["--gtest_list_tests"], stdout=subprocess.PIPE, check=True).stdout
    tests, suite = [], None
    for line in out.decode("utf-8", "replace").splitlines():
        name = line.split("#", 1)[0].rstrip()
        if not name:
            continue
        if not line.startswith(" "):
            suite = name
        else:
            tests.append(suite + name.strip())
    return tests


def clean(result):
    return result.status == 0 and not result.tmp_left


def main():
    argv = sys.argv[1:]
    alone_patterns = []
    while len(argv) >= 2 and argv[0] == "--alone":
        alone_patterns.append(argv[1])
        argv = argv[2:]
    program, args = argv[0], argv[1:]
    if alone_patterns:
        # GoogleTest takes the last filter given: a run of named tests
        # (run(..., tests)) overrides this one.
        args = args + ["--gtest_filter=-" + ":".join(alone_patterns)]
    name = os.path.basename(program)
    log = os.environ.get("TESSEL_TEST_LOG")
    outcome = {}  # test -> (status, seconds)
    failed = False

    def settle(result, tests):
        """Tries again what went wrong in a run of the given tests (None: all)."""
        nonlocal failed
        for test, ended in result.ended.items():
            if ended[0] != "failed":
                outcome[test] = ended
        if clean(result) and not any(s == "failed" for s, _ in result.ended.values()):
            return
        again = [t for t, (s, _) in result.ended.items() if s == "failed"]
        if result.unfinished:
            again.append(result.unfinished)
        if result.status != 0 and result.unfinished:
            # The program stopped in a test: the ones after it never ran.
            ran = set(result.ended) | {result.unfinished}
            rest = [t for t in (tests if tests is not None else listed(program, args)) if t not in ran]
            if rest:
                print(f"== {len(rest)} tests the stopped program did not reach, run again")
                settle(run(program, args, rest), rest)
        elif not again:
            # Nothing owns the failure (a leak at exit, files left behind):
            # the same tests once more, each result from that run.
            print("== a failure that no test owns: the tests run once more")
            second = run(program, args, tests)
            for test, ended in second.ended.items():
                outcome[test] = ended
            if not clean(second) or any(s == "failed" for s, _ in second.ended.values()):
                failed = True
                for test, (s, t) in second.ended.items():
                    if s == "failed":
                        outcome[test] = ("failed", t)
            else:
                print("== passed when run again: flaky")
                outcome["(the program as a whole)"] = ("flaky", 0.0)
            return
        for test in again:
            print(f"== {test} again, on its own")
            alone = run(program, args, [test])
            seconds = alone.ended.get(test, ("failed", 0.0))[1]
            if clean(alone) and alone.ended.get(test, ("", 0))[0] in ("passed", "skipped"):
                print(f"== {test} passed on its own: flaky")
                outcome[test] = ("flaky", seconds)
            else:
                failed = True
                outcome[test] = ("failed", seconds)

    started = time.monotonic()
    settle(run(program, args), None)
    if alone_patterns:
        for test in listed(program, args + ["--gtest_filter=" + ":".join(alone_patterns)]):
            settle(run(program, args, [test]), [test])
    if log:
        with open(log, "a", encoding="utf-8") as f:
            for test, (status, seconds) in outcome.items():
                f.write(f"{seconds:.3f} {status} {name}: {test}\n")
    counts = {}
    for status, _ in outcome.values():
        counts[status] = counts.get(status, 0) + 1
    print(f"== {name}: " + ", ".join(f"{n} {s}" for s, n in sorted(counts.items()))
          + f" in {time.monotonic() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
