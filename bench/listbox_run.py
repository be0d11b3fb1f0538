#!/usr/bin/env python3
# Runs the listbox benchmarks (bench/listbox.kel) with the headless windowing shell of a build
# tree, takes the median of three runs of each row and prints it beside its budget.
import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from text_run import ROOT, fmt, run_once  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"),
                        help="build tree with bin/qosh83 (a Release build)")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    qosh = os.path.join(args.build, "bin", "qosh83")
    if not os.access(qosh, os.X_OK):
        sys.exit("no %s: build the qosh83 target first" % qosh)
    script = os.path.join(HERE, "listbox.kel")
    runs = [run_once(qosh, script) for _ in range(args.repeat)]
    print("%-50s %12s %12s %s" % ("benchmark", "median", "budget", ""))
    over = 0
    for name in runs[0]:
        median = statistics.median(float(r[name][0]) for r in runs)
        budget = runs[0][name][1]
        verdict = ""
        if budget != "-":
            verdict = "ok" if median <= float(budget) else "OVER"
            over += verdict == "OVER"
            budget = fmt(float(budget))
        print("%-50s %12s %12s %s" % (name, fmt(median), budget, verdict))
    print("%d rows over budget" % over)


if __name__ == "__main__":
    main()
