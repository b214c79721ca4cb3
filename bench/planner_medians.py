#!/usr/bin/env python3
"""Runs one planner bench and prints, for each report, the median of its
repetitions, the median of as many bare process starts as it makes engine
runs, and the difference: what the report costs beyond starting its
processes. All figures are real (wall-clock) time.

The repetitions of a report and of its bare starts are interleaved at
random, so that a machine whose load changes during the run slows both
alike.

Usage: planner_medians.py BENCH_EXECUTABLE [extra Google Benchmark flags]
"""

import json
import re
import subprocess
import sys

BARE = "/bare_starts"


def family(entry):
    """The benchmark's registered name, without what the library appends."""
    return re.sub(r"(/repeats:\d+)?(/real_time)?$", "", entry["run_name"])


def milliseconds(entry):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
    return entry["real_time"] * scale


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command = [argv[1], "--benchmark_min_time=0.5", "--benchmark_enable_random_interleaving=true",
               "--benchmark_format=json", *argv[2:]]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit(f"{argv[1]} failed ({run.returncode})")
    benchmarks = json.loads(run.stdout)["benchmarks"]
    failed = {(family(b), b.get("error_message", "failed")) for b in benchmarks if b.get("error_occurred")}
    for name, message in sorted(failed):
        print(f"{name}: {message}", file=sys.stderr)
    if failed:
        sys.exit(1)

    medians = {family(b): b for b in benchmarks if b.get("aggregate_name") == "median"}
    for name, report in sorted(medians.items()):
        if name.endswith(BARE):
            continue
        runs = int(report["engine_runs"])
        own = milliseconds(report)
        print(f"{name}: {own:.1f} ms (median of {report['repetitions']}, {runs} engine runs)")
        if bare := medians.get(name + BARE):
            starts = milliseconds(bare)
            print(f"  {runs} bare process starts: {starts:.1f} ms; the report beyond them: {own - starts:.1f} ms")


if __name__ == "__main__":
    main(sys.argv)
