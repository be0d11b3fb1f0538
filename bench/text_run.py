#!/usr/bin/env python3
# Runs the text widget benchmarks (bench/text_*.kel) with the headless windowing shell of a
# build tree, takes the median of three runs of each row and prints it beside its budget and
# as a ratio of it (at most 1 within budget).
import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run_once(qosh, script):
    """The rows one run of the script reports: name -> (value, budget)."""
    fd, out = tempfile.mkstemp(prefix="textbench-", suffix=".txt")
    os.close(fd)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    try:
        subprocess.run([qosh, script, out], env=env, timeout=900, check=True,
                       stdin=subprocess.DEVNULL)
        rows = {}
        with open(out) as f:
            for line in f:
                name, value, budget = line.rstrip("\n").split("\t")
                rows[name] = (value, budget)
        return rows
    finally:
        os.unlink(out)


def fmt(value):
    if value >= 1e4:
        return "%.0f" % value
    if value >= 1e-3:
        return "%.3f" % value
    return "%.2e" % value


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"),
                        help="build tree with bin/qosh83 (a Release build)")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("names", nargs="*", help="benchmarks to run (e.g. insert search)")
    args = parser.parse_args()
    qosh = os.path.join(args.build, "bin", "qosh83")
    if not os.access(qosh, os.X_OK):
        sys.exit("no %s: build the qosh83 target first" % qosh)
    scripts = sorted(glob.glob(os.path.join(HERE, "text_*.kel")))
    if args.names:
        scripts = [s for s in scripts
                   if os.path.basename(s)[5:-4] in args.names]
    print("%-60s %12s %12s %7s %s" % ("benchmark", "median", "budget", "ratio", ""))
    over = 0
    for script in scripts:
        runs = [run_once(qosh, script) for _ in range(args.repeat)]
        for name in runs[0]:
            values = [r[name][0] for r in runs if name in r]
            budget = runs[0][name][1]
            if "-" in values:
                print("%-60s %12s %12s %7s skipped" % (name, "-", budget, "-"))
                continue
            median = statistics.median(float(v) for v in values)
            verdict = ""
            ratio = "-"
            if budget != "-":
                verdict = "ok" if median <= float(budget) else "OVER"
                over += verdict == "OVER"
                ratio = "%.2f" % (median / float(budget))
                budget = fmt(float(budget))
            print("%-60s %12s %12s %7s %s" % (name, fmt(median), budget, ratio, verdict))
    print("%d rows over budget" % over)


if __name__ == "__main__":
    main()
