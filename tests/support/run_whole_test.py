#!/usr/bin/env python3
"""Checks run_whole.py against a stand-in test program that prints what a
GoogleTest program prints and fails as told: a test that fails once (flaky),
one that always fails, a crash in the middle, a failure at exit that no test
owns, and files left in the temporary folder."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "run_whole.py")

# The stand-in program: FAKE_TESTS lists "Suite.Name=behaviour" (pass, fail,
# once: fails on its first run only, crash, crashonce, first: fails unless
# it is the first test its process runs), FAKE_EXIT_FAILS makes
# a whole run (no filter) end with status 1 after its tests (a leak found at
# exit) that many times, FAKE_LEAVE leaves a file behind in a whole run.
FAKE = textwrap.dedent("""\
    import fnmatch, os, sys
    tests = [t.split("=") for t in os.environ["FAKE_TESTS"].split(",")]
    state = os.environ["FAKE_STATE"]
    def count(key):
        path = os.path.join(state, key)
        n = int(open(path).read()) if os.path.exists(path) else 0
        open(path, "w").write(str(n + 1))
        return n
    args = sys.argv[1:]
    # GoogleTest's filter: positive patterns, then "-" and negative ones; the
    # last filter given holds.
    selected = None
    for a in args:
        if a.startswith("--gtest_filter="):
            selected = a.split("=", 1)[1]
    def chosen_test(name):
        if selected is None:
            return True
        positive, _, negative = selected.partition("-")
        match = lambda patterns: any(fnmatch.fnmatchcase(name, p) for p in patterns.split(":") if p)
        return (not positive or match(positive)) and not match(negative)
    tests = [t for t in tests if chosen_test(t[0])]
    if "--gtest_list_tests" in args:
        suite = None
        for name, _ in tests:
            s, t = name.split(".")
            if s != suite:
                print(s + ".")
                suite = s
            print("  " + t)
        sys.exit(0)
    failed = False
    for name, how in tests:
        print("[ RUN      ] " + name, flush=True)
        if how == "first" and os.environ.get("FAKE_RAN"):
            print("[  FAILED  ] %s (1 ms)" % name)
            failed = True
            continue
        os.environ["FAKE_RAN"] = "1"
        if how == "crash" or (how == "crashonce" and count(name) == 0):
            sys.stdout.flush()
            os.abort()
        if how == "fail" or (how == "once" and count(name) == 0):
            print("[  FAILED  ] %s (3 ms)" % name)
            failed = True
        else:
            print("[       OK ] %s (2 ms)" % name)
    if failed:
        print("[  FAILED  ] 1 test, listed below:")
    if selected is None and os.environ.get("FAKE_LEAVE"):
        open(os.path.join(os.environ["TMPDIR"], "left.txt"), "w").write("x")
    if selected is None and count("exit") < int(os.environ.get("FAKE_EXIT_FAILS", "0")):
        print("ERROR: LeakSanitizer: detected memory leaks")
        sys.exit(1)
    sys.exit(1 if failed else 0)
    """)


class RunWhole(unittest.TestCase):
    def run_case(self, tests, **env):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "fake_tests")
            with open(program, "w") as f:
                f.write("#!" + sys.executable + "\n" + FAKE)
            os.chmod(program, 0o755)
            state = os.path.join(folder, "state")
            os.mkdir(state)
            tmp = os.path.join(folder, "tmp")
            os.mkdir(tmp)
            log = os.path.join(folder, "results.log")
            environment = dict(os.environ, FAKE_TESTS=",".join(tests), FAKE_STATE=state, TMPDIR=tmp,
                               TESSEL_TEST_LOG=log, **{k: str(v) for k, v in env.items()})
            alone = [word for pattern in env.get("ALONE", "").split() for word in ("--alone", pattern)]
            done = subprocess.run([sys.executable, RUNNER] + alone + [program], env=environment,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            results = {}
            if os.path.exists(log):
                with open(log, encoding="utf-8") as lines:
                    for line in lines:
                        seconds, status, rest = line.rstrip("\n").split(" ", 2)
                        results[rest.split(": ", 1)[1]] = status
            self.assertEqual(os.listdir(tmp), [], "the runner's own folders are removed")
            return done.returncode, results, done.stdout.decode()

    def test_outcomes(self):
        cases = [
            # (tests, environment, exit status, results)
            (["A.a=pass", "A.b=pass", "B.c=pass"], {}, 0,
             {"A.a": "passed", "A.b": "passed", "B.c": "passed"}),
            (["A.a=pass", "A.b=once", "B.c=pass"], {}, 0,
             {"A.a": "passed", "A.b": "flaky", "B.c": "passed"}),
            (["A.a=pass", "A.b=fail", "B.c=pass"], {}, 1,
             {"A.a": "passed", "A.b": "failed", "B.c": "passed"}),
            # A crash: the test runs again alone, the ones after it as a group.
            (["A.a=pass", "A.b=crashonce", "B.c=pass", "B.d=once"], {}, 0,
             {"A.a": "passed", "A.b": "flaky", "B.c": "passed", "B.d": "flaky"}),
            (["A.a=pass", "A.b=crash", "B.c=pass"], {}, 1,
             {"A.a": "passed", "A.b": "failed", "B.c": "passed"}),
            # A failure at exit once, then a clean run: the program is flaky.
            (["A.a=pass", "B.c=pass"], {"FAKE_EXIT_FAILS": 1}, 0,
             {"A.a": "passed", "B.c": "passed", "(the program as a whole)": "flaky"}),
            (["A.a=pass", "B.c=pass"], {"FAKE_EXIT_FAILS": 2}, 1, {"A.a": "passed", "B.c": "passed"}),
            # Tests named to run alone start a process of their own each, after the rest.
            (["A.a=pass", "Fresh.b=first", "Fresh.c=first", "B.d=pass"], {"ALONE": "Fresh.*"}, 0,
             {"A.a": "passed", "B.d": "passed", "Fresh.b": "passed", "Fresh.c": "passed"}),
            # Files left behind fail the program, as they fail the run.
            (["A.a=pass"], {"FAKE_LEAVE": 1}, 1, {"A.a": "passed"}),
        ]
        for tests, env, status, results in cases:
            with self.subTest(tests=tests, env=env):
                code, got, output = self.run_case(tests, **env)
                self.assertEqual(code, status, output)
                self.assertEqual(got, results, output)


if __name__ == "__main__":
    unittest.main()
