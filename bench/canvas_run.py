#!/usr/bin/env python3
# Runs the canvas benchmarks bench/canvas_*.kel in the headless windowing shell, three times
# each, and prints the median of every measure beside its budget with ok or SLOW.
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Budgets: a measure's name, its limit and unit (interactive paths fit well inside a 60 Hz frame).
BUDGETS = {
    "create_100000": (1000.0, "ms"),
    "memory_per_item": (600.0, "B"),
    "pan_10000": (33.0, "ms"),
    "pan_1000": (16.0, "ms"),
    "drag_one_of_10000": (2.0, "ms"),
    "find_overlapping_10000": (1.0, "ms"),
    "find_overlapping_100000": (10.0, "ms"),
    "motion_pick_10000": (0.5, "ms"),
    "delete_all_100000": (300.0, "ms"),
    # Printing is a menu action: the user waits for it, not for seconds.
    "postscript_10000": (500.0, "ms"),
    "postscript_channel_peak_share": (10.0, "%"),
    "create_lines_10000": (300.0, "ms"),
    "insert_point_10000": (2.0, "ms"),
}


def run_once(qosh, script):
    fd, path = tempfile.mkstemp(prefix="canvasbench-", suffix=".txt")
    os.close(fd)
    env = dict(os.environ, OS2PM_HEADLESS="1")
    env.pop("DISPLAY", None)
    try:
        subprocess.run([qosh, script, path], env=env, check=True, timeout=600,
                       stdout=subprocess.DEVNULL)
        values = {}
        with open(path) as f:
            for line in f:
                name, value, _unit = line.split()
                values[name] = float(value)
        return values
    finally:
        os.unlink(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"),
                        help="build tree holding bin/qosh83 (a Release build)")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("names", nargs="*", help="benchmarks to run (create, move, find, delete, postscript, line)")
    args = parser.parse_args()
    qosh = os.path.join(args.build, "bin", "qosh83")
    if not os.path.exists(qosh):
        sys.exit("no %s: build a Release tree first (see bench/README.md)" % qosh)
    names = args.names or ["create", "move", "find", "delete", "postscript", "line"]
    slow = 0
    print("%-26s %12s %12s  %s" % ("measure", "median", "budget", ""))
    for name in names:
        script = os.path.join(HERE, "canvas_%s.kel" % name)
        runs = [run_once(qosh, script) for _ in range(args.repeat)]
        for measure in runs[0]:
            value = statistics.median(r[measure] for r in runs)
            limit, unit = BUDGETS.get(measure, (float("inf"), ""))
            verdict = "ok" if value <= limit else "SLOW"
            slow += verdict == "SLOW"
            print("%-26s %9.3f %-2s %9.3f %-2s  %s" % (measure, value, unit, limit, unit, verdict))
    return 1 if slow else 0


if __name__ == "__main__":
    sys.exit(main())
