#!/usr/bin/env python3
# Runs the console benchmark bench/console/console_puts.kel in the headless qosh83, three times
# with the console shown and withdrawn, and prints the median times beside the 1 s limit.
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LIMIT_MS = 1000.0
LINES = 10000


def run_once(qosh, mode):
    fd, path = tempfile.mkstemp(prefix="consolebench-", suffix=".txt")
    os.close(fd)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    try:
        subprocess.run([qosh, os.path.join(HERE, "console_puts.kel"), path, mode], env=env,
                       check=True, timeout=600, stdout=subprocess.DEVNULL)
        with open(path) as f:
            fields = f.read().split()
    finally:
        os.unlink(path)
    if int(fields[3]) != LINES:
        sys.exit("console shows %s lines, not %d" % (fields[3], LINES))
    return float(fields[1]), float(fields[2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    qosh = os.path.join(args.build, "bin", "qosh83")
    slow = False
    print("%-10s %12s %12s %10s" % ("console", "written ms", "drawn ms", "limit ms"))
    for mode in ("shown", "withdrawn"):
        runs = [run_once(qosh, mode) for _ in range(args.repeat)]
        written = statistics.median(r[0] for r in runs)
        drawn = statistics.median(r[1] for r in runs)
        verdict = "ok" if drawn <= LIMIT_MS else "SLOW"
        slow = slow or verdict != "ok"
        print("%-10s %12.0f %12.0f %10.0f %s" % (mode, written, drawn, LIMIT_MS, verdict))
    return 1 if slow else 0


if __name__ == "__main__":
    sys.exit(main())
