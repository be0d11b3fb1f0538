#!/usr/bin/env python3
# Runs each script benchmark in bench/scripts/ with Kel and with every other interpreter on
# the machine, and prints median wall times, Kel/other time ratios, their geometric mean and peak
# memory side by side, then start-up times and how Kel's time grows with the size of some scripts.
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "scripts")
ROOT = os.path.dirname(HERE)

# The other languages: column name, program, script suffix. A peer is run from the system's
# own directories first: a version-manager shim found earlier on PATH adds its own start-up
# time to every run.
OTHERS = [("python3", "python3", ".py"), ("perl", "perl", ".pl"), ("lua", "lua5.4", ".lua")]
SYSTEM_PATH = "/usr/bin:/bin:/usr/local/bin"

# Inputs that some benchmarks read, each named to its script as its one argument: made once
# in a temporary directory by a writer function when the benchmark is run.
def write_lines(path):
    """1,000,000 short lines of text."""
    with open(path, "w") as f:
        for i in range(1000000):
            f.write("line %d of the file\n" % i)


INPUTS = {"gets": ("lines.txt", write_lines)}

# Scaling rows: scripts in bench/scaling/ run by Kel with n as their argument.
SCALING = os.path.join(HERE, "scaling")
SCALING_SIZES = [10000, 100000, 1000000]


def locate(program):
    """The absolute path of program, from the system's directories before PATH."""
    return shutil.which(program, path=SYSTEM_PATH) or shutil.which(program)


def works(program):
    """Whether program runs a script file that prints one line."""
    fd, probe = tempfile.mkstemp(prefix="kelbench-", suffix=".kel")
    with os.fdopen(fd, "w") as f:
        f.write("puts [expr {6 * 7}]\n")
    try:
        out = subprocess.run([program, probe], capture_output=True, timeout=60).stdout
        return out.decode(errors="replace").strip() == "42"
    except (OSError, subprocess.TimeoutExpired):
        return False
    finally:
        os.unlink(probe)


def find_kel(build):
    """The console shell when the build has it and it runs script files, else the benchmark
    runner program."""
    for name in ("kelsh83", "kelbench"):
        path = os.path.abspath(os.path.join(build, "bin", name))
        if os.access(path, os.X_OK):
            if works(path):
                return path
            print("note: %s does not run script files here; skipped" % path)
    return None


def measure(argv, cwd=SCRIPTS, peak=True):
    """Runs argv once, giving (seconds, peak KB, status, stdout, stderr).

    The peak is measured by /usr/bin/time when present: a child forked straight from this
    process would report at least this process's own resident size."""
    timer = shutil.which("time", path="/usr/bin") if peak else None
    report = None
    if timer:
        fd, report = tempfile.mkstemp(prefix="kelbench-")
        os.close(fd)
        argv = [timer, "-f", "%M", "-o", report] + argv
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd)
    # The scripts print little, so the pipes cannot fill before the child ends.
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    out = proc.stdout.read().decode(errors="replace").strip()
    err = proc.stderr.read().decode(errors="replace").strip()
    proc.stdout.close()
    proc.stderr.close()
    peak = usage.ru_maxrss
    if report:
        with open(report) as f:
            lines = f.read().split()
        os.unlink(report)
        if lines and lines[-1].isdigit():
            peak = int(lines[-1])
    return elapsed, peak, os.waitstatus_to_exitcode(status), out, err


def median_of(argv, repeat, cwd=SCRIPTS, peak_too=True):
    """Runs argv repeat times: (median seconds, peak KB, stdout), or (None, 0, reason).
    Without peak_too the program is timed on its own, not under /usr/bin/time."""
    times, peak, result = [], 0, None
    for _ in range(repeat):
        elapsed, rss, code, out, err = measure(argv, cwd, peak_too)
        if code != 0:
            return None, 0, "exit %d: %s" % (code, err.splitlines()[0] if err else "")
        times.append(elapsed)
        peak = max(peak, rss)
        result = out
    return statistics.median(times), peak, result


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def table(header, rows):
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    for r in [header] + rows:
        print("  ".join(c.rjust(w) if i else c.ljust(w) for i, (c, w) in enumerate(zip(r, widths))))


def start_up(programs, repeat):
    """Start-up time of each program on an empty script: the median of repeat * 5 runs."""
    rows = []
    for column, program, suffix in programs:
        fd, empty = tempfile.mkstemp(prefix="kelbench-", suffix=suffix)
        os.close(fd)
        try:
            seconds, _, _ = median_of([program, empty], repeat * 5, peak_too=False)
            _, peak, _ = median_of([program, empty], 1)
        finally:
            os.unlink(empty)
        rows.append([column, "%.1f" % (seconds * 1000) if seconds is not None else "fail",
                     "%.1f" % (peak / 1024.0)])
    print()
    print("start-up on an empty script")
    table(["program", "ms", "MB"], rows)
    return rows


def scaling(kel, names, repeat, limit):
    """Times each scaling script at every size; a size is skipped once the one before took
    longer than limit seconds. growth = time at n / time at n/10 after start-up is taken off,
    shown where the smaller run took at least 10 ms more than start-up."""
    empty_fd, empty = tempfile.mkstemp(prefix="kelbench-", suffix=".kel")
    os.close(empty_fd)
    base, _, _ = median_of([kel, empty], repeat * 5, peak_too=False)
    os.unlink(empty)
    base = base or 0.0
    header = ["scaling"] + ["n=%d s" % n for n in SCALING_SIZES] + \
             ["growth %d" % n for n in SCALING_SIZES[1:]]
    rows = []
    for name in names:
        times, row, last = [], [name], 0.0
        for n in SCALING_SIZES:
            if last > limit:
                times.append(None)
                row.append("skipped")
                continue
            seconds, _, out = median_of([kel, name + ".kel", str(n)], repeat, SCALING, False)
            times.append(seconds)
            row.append("%.3f" % seconds if seconds is not None else "fail")
            last = seconds if seconds is not None else limit + 1
        for before, after in zip(times, times[1:]):
            if before is None or after is None or before - base < 0.01:
                row.append("-")
            else:
                row.append("%.1f" % (max(after - base, 1e-4) / max(before - base, 1e-4)))
        rows.append(row)
    print()
    print("scaling (Kel; growth 10 is linear, about 12 is n log n)")
    table(header, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=None,
                        help="build tree holding bin/kelsh83 or bin/kelbench "
                             "(default: build-release, else build)")
    parser.add_argument("--kel", default=None, help="Kel program to run the .kel scripts")
    parser.add_argument("--repeat", type=int, default=3, help="runs per benchmark (median kept)")
    parser.add_argument("--kel-only", action="store_true", help="run the Kel scripts only")
    parser.add_argument("--no-scaling", action="store_true", help="skip the scaling rows")
    parser.add_argument("--scaling-only", action="store_true", help="run the scaling rows only")
    parser.add_argument("--limit", type=float, default=20.0,
                        help="a scaling row stops after a size that took longer (seconds)")
    parser.add_argument("names", nargs="*", help="benchmarks to run (default: all)")
    args = parser.parse_args()

    kel = os.path.abspath(args.kel) if args.kel else None
    if kel is None:
        builds = [args.build] if args.build else [os.path.join(ROOT, "build-release"),
                                                   os.path.join(ROOT, "build")]
        for build in builds:
            kel = find_kel(build)
            if kel:
                break
    if not kel:
        sys.exit("no Kel program found: build the target kelbench (see bench/README.md)")
    others = [] if args.kel_only else \
        [(c, locate(p), s) for c, p, s in OTHERS if locate(p)]
    missing = [p for _, p, _ in OTHERS if not locate(p)]

    scaling_names = sorted(f[:-4] for f in os.listdir(SCALING) if f.endswith(".kel"))
    if args.scaling_only:
        scaling(kel, [n for n in scaling_names if not args.names or n in args.names],
                args.repeat, args.limit)
        return 0

    names = args.names or sorted(f[:-4] for f in os.listdir(SCRIPTS) if f.endswith(".kel"))
    print("Kel program: %s; median of %d runs; ratio = Kel time / other time; peak = max RSS"
          % (kel, args.repeat))
    for column, program, _ in others:
        print("%s: %s" % (column, program))
    if missing and not args.kel_only:
        print("not on this machine: %s" % ", ".join(missing))

    header = ["benchmark", "kel s"]
    for column, _, _ in others:
        header += [column + " s", "ratio"]
    header += ["kel MB"] + [column + " MB" for column, _, _ in others]
    rows, notes = [], []
    ratios = {column: [] for column, _, _ in others}
    input_dir = tempfile.mkdtemp(prefix="kelbench-inputs-")
    for name in names:
        inputs = []
        if name in INPUTS:
            file_name, writer = INPUTS[name]
            inputs = [os.path.join(input_dir, file_name)]
            writer(inputs[0])
        kel_time, kel_peak, kel_out = median_of([kel, name + ".kel"] + inputs, args.repeat)
        row = [name, "%.3f" % kel_time if kel_time is not None else "fail"]
        if kel_time is None:
            notes.append("%s: kel %s" % (name, kel_out))
        peaks = ["%.1f" % (kel_peak / 1024.0)]
        for column, program, suffix in others:
            script = name + suffix
            if not os.path.exists(os.path.join(SCRIPTS, script)):
                row += ["-", "-"]
                peaks.append("-")
                continue
            other_time, other_peak, other_out = median_of([program, script] + inputs, args.repeat)
            if other_time is None:
                row += ["fail", "-"]
                notes.append("%s: %s %s" % (name, column, other_out))
                peaks.append("-")
                continue
            ratio = "%.2f" % (kel_time / other_time) if kel_time is not None else "-"
            if kel_time is not None:
                ratios[column].append(kel_time / other_time)
            if kel_time is not None and other_out != kel_out:
                ratio += "!"
                notes.append("%s: %s printed %r, kel %r" % (name, column, other_out, kel_out))
            row += ["%.3f" % other_time, ratio]
            peaks.append("%.1f" % (other_peak / 1024.0))
        rows.append(row + peaks)
        for path in inputs:
            os.unlink(path)
        sys.stdout.flush()
    os.rmdir(input_dir)
    if others:
        mean = ["geometric mean", ""]
        for column, _, _ in others:
            value = geometric_mean(ratios[column])
            mean += ["", "%.2f" % value if value else "-"]
        rows.append(mean + [""] * (len(others) + 1))

    table(header, rows)
    for note in notes:
        print("note: " + note)
    start_up([("kel", kel, ".kel")] + others, args.repeat)
    if not args.no_scaling and not args.names:
        scaling(kel, scaling_names, args.repeat, args.limit)
    return 1 if any("fail" in r for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
