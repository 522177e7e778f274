#!/usr/bin/env python3
"""Whole rounds of the benchmark programs, each pinned to a pair of cores.

    bench/run_rounds.py --build build --out /tmp/rounds --rounds 3 --cores 6,7 --cores 4,5

Every program found under <build>/bench (an executable whose name ends in
"_bench") runs once a round, one program at a time on each pair of cores,
with --benchmark_out=<json>, under a temporary folder of its own that is
looked at after the run (a file left there is reported). Each run's exit
status, its error stream and its checks' figures are kept under --out; a
summary per round and, with --summary, the range of every check's figure
over every run found under --out is printed (--summary without --rounds
runs nothing and only prints it).

A check is a counter that has a "<name>_limit" or "<name>_floor" beside it;
a figure shown beside its goal ("<name>_goal") is summed up the same way.
"""

import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path


def find_programs(build: Path) -> list[Path]:
    found = []
    for path in sorted((build.resolve() / "bench").rglob("*_bench")):
        if path.is_file() and os.access(path, os.X_OK):
            found.append(path)
    return found


def checks_of(json_path: Path) -> list[dict]:
    """Each check of a run: benchmark, name, figure, median, bound, kind."""
    try:
        data = json.loads(json_path.read_text())
    except (OSError, ValueError):
        return []
    checks = []
    for run in data.get("benchmarks", []):
        if run.get("run_type") == "aggregate":
            continue
        for key, value in run.items():
            for suffix, kind in (("_limit", "limit"), ("_floor", "floor"), ("_goal", "goal")):
                if key.endswith(suffix):
                    name = key[: -len(suffix)]
                    if name in run:
                        checks.append({
                            "benchmark": run.get("run_name", run.get("name")),
                            "name": name,
                            "figure": run[name],
                            "median": run.get(name + "_median"),
                            "bound": value,
                            "kind": kind,
                            "label": run.get("label", ""),
                        })
    return checks


def run_one(program: Path, cores: str, out: Path, extra: list[str]) -> dict:
    out.mkdir(parents=True, exist_ok=True)
    json_path = out / (program.name + ".json")
    private_tmp = Path(tempfile.mkdtemp(prefix="bench-tmp-" + program.name + "-"))
    env = dict(os.environ, TMPDIR=str(private_tmp))
    started = time.time()
    with open(out / (program.name + ".stderr"), "w") as err, open(out / (program.name + ".stdout"), "w") as std:
        status = subprocess.call(
            ["taskset", "-c", cores, str(program), "--benchmark_out=" + str(json_path),
             "--benchmark_out_format=json", *extra],
            stdout=std, stderr=err, env=env, cwd=private_tmp)
    seconds = time.time() - started
    left = sorted(str(p.relative_to(private_tmp)) for p in private_tmp.rglob("*"))
    shutil.rmtree(private_tmp, ignore_errors=True)
    result = {"program": program.name, "status": status, "seconds": round(seconds, 1), "cores": cores,
              "left_in_tmp": left, "checks": checks_of(json_path)}
    (out / (program.name + ".result.json")).write_text(json.dumps(result, indent=1))
    return result


def run_round(programs: list[Path], core_pairs: list[str], out: Path, extra: list[str]) -> list[dict]:
    # The longest programs first, by the seconds of an earlier round where known.
    work: queue.Queue = queue.Queue()
    for program in programs:
        work.put(program)
    results = []
    lock = threading.Lock()

    def worker(cores: str) -> None:
        while True:
            try:
                program = work.get_nowait()
            except queue.Empty:
                return
            result = run_one(program, cores, out, extra)
            with lock:
                results.append(result)
                print(f"  {result['program']:28s} status {result['status']} {result['seconds']:7.1f} s"
                      f" cores {cores}" + (f" LEFT {result['left_in_tmp']}" if result["left_in_tmp"] else ""),
                      flush=True)

    threads = [threading.Thread(target=worker, args=(pair,)) for pair in core_pairs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def summary(out: Path) -> None:
    status: dict[str, list[int]] = {}
    figures: dict[tuple, dict] = {}
    for result_path in sorted(out.glob("round*/*.result.json")):
        result = json.loads(result_path.read_text())
        status.setdefault(result["program"], []).append(result["status"])
        for check in result["checks"]:
            key = (result["program"], check["benchmark"], check["name"])
            entry = figures.setdefault(key, {"kind": check["kind"], "bound": check["bound"], "fastest": [],
                                             "median": []})
            entry["fastest"].append(check["figure"])
            entry["median"].append(check["median"])
    print("program status counts (0 / non-zero):")
    for program, codes in sorted(status.items()):
        bad = [c for c in codes if c != 0]
        print(f"  {program:28s} {len(codes) - len(bad)} / {len(bad)}" + (f"  {bad}" if bad else ""))
    print("checks: program | benchmark | name | kind bound | fastest min..max | median min..max | runs")
    for (program, benchmark, name), entry in sorted(figures.items()):
        f = [v for v in entry["fastest"] if v is not None]
        m = [v for v in entry["median"] if v is not None]

        def span(values: list) -> str:
            return f"{min(values):.3g}..{max(values):.3g}" if values else "-"

        print(f"  {program} | {benchmark} | {name} | {entry['kind']} {entry['bound']:.3g} | "
              f"{span(f)} | {span(m)} | {len(f)}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", type=Path)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--rounds", type=int, default=None,
                        help="rounds to run (1 by default; none with --summary alone)")
    parser.add_argument("--first-round", type=int, default=1)
    parser.add_argument("--cores", action="append", help="a pair of cores for taskset -c (repeatable)")
    parser.add_argument("--only", action="append", help="run only this program (repeatable)")
    parser.add_argument("--summary", action="store_true", help="print the ranges over every round under --out")
    parser.add_argument("extra", nargs="*", help="arguments passed to every program (after --)")
    args = parser.parse_args()
    if args.rounds is None:
        args.rounds = 0 if args.summary else 1
    if args.rounds == 0:
        summary(args.out)
        return 0
    programs = find_programs(args.build)
    if args.only:
        programs = [p for p in programs if p.name in args.only]
    core_pairs = args.cores or ["6,7"]
    for number in range(args.first_round, args.first_round + args.rounds):
        print(f"round {number}: {len(programs)} programs on cores {core_pairs}, "
              f"load {os.getloadavg()[0]:.1f}", flush=True)
        results = run_round(programs, core_pairs, args.out / f"round{number}", args.extra)
        failed = sorted(r["program"] for r in results if r["status"] != 0)
        print(f"round {number}: {len(results) - len(failed)} of {len(results)} ended with status 0"
              + (f"; failed: {failed}" if failed else ""), flush=True)
    if args.summary:
        summary(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
