#!/usr/bin/env python3
# Runs each script benchmark in bench/scripts/ with Kel and with every other interpreter on
# the machine, and prints median wall times, Kel/other time ratios, their geometric mean and peak
# memory side by side, then start-up times and how Kel's time grows with the size of some scripts.
import argparse
import math
import os
import re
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


def spawn_time(argv):
    """Wall time of one run of argv with its output thrown away, or None when it fails. The
    program is started with posix_spawn: a fork of this interpreter would add more to the
    time than a small program takes to start."""
    null = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.close(null)
    return elapsed if os.waitstatus_to_exitcode(status) == 0 else None


def start_up(programs, runs):
    """Start-up time of each program on an empty script: the median and the fastest of runs
    runs, the programs taking turns so that a change in the machine's load touches all."""
    scripts, times = [], {column: [] for column, _, _ in programs}
    for column, program, suffix in programs:
        fd, empty = tempfile.mkstemp(prefix="kelbench-", suffix=suffix)
        os.close(fd)
        scripts.append(empty)
    try:
        for _ in range(runs):
            for (column, program, _), empty in zip(programs, scripts):
                times[column].append(spawn_time([program, empty]))
        rows = []
        for (column, program, _), empty in zip(programs, scripts):
            ok = [t for t in times[column] if t is not None]
            _, peak, _ = median_of([program, empty], 1)
            rows.append([column,
                         "%.1f" % (statistics.median(ok) * 1000) if len(ok) == runs else "fail",
                         "%.1f" % (min(ok) * 1000) if ok else "-", "%.1f" % (peak / 1024.0)])
    finally:
        for empty in scripts:
            os.unlink(empty)
    print()
    print("start-up on an empty script (%d runs each)" % runs)
    table(["program", "median ms", "fastest ms", "MB"], rows)
    return rows


def instructions(argv, cwd=SCRIPTS):
    """Instructions that argv runs, whole process, counted by valgrind's callgrind; None when
    valgrind is missing or the program fails."""
    valgrind = shutil.which("valgrind", path=SYSTEM_PATH)
    if not valgrind:
        return None
    proc = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          cwd=cwd, capture_output=True)
    found = re.search(r"Collected\s*:\s*(\d+)", proc.stderr.decode(errors="replace"))
    return int(found.group(1)) if proc.returncode == 0 and found else None


def write_inputs(name, input_dir):
    """The input files a benchmark reads, written into input_dir: its arguments."""
    if name not in INPUTS:
        return []
    file_name, writer = INPUTS[name]
    path = os.path.join(input_dir, file_name)
    writer(path)
    return [path]


def instruction_table(kel, others, names):
    """Instructions (millions) of every benchmark and of an empty script, Kel against the
    others: steadier than wall times on a busy machine."""
    header = ["benchmark", "kel M"] + sum(([c + " M", "ratio"] for c, _, _ in others), [])
    rows, ratios = [], {c: [] for c, _, _ in others}
    input_dir = tempfile.mkdtemp(prefix="kelbench-inputs-")
    empty = {}
    for suffix in [".kel"] + [s for _, _, s in others]:
        empty[suffix] = os.path.join(input_dir, "empty" + suffix)
        open(empty[suffix], "w").close()
    for name in names + [None]:
        inputs = write_inputs(name, input_dir) if name else []
        runs = {"kel": [kel, (name + ".kel") if name else empty[".kel"]] + inputs}
        for column, program, suffix in others:
            script = (name + suffix) if name else empty[suffix]
            if os.path.exists(os.path.join(SCRIPTS, script)):
                runs[column] = [program, script] + inputs
        counts = {column: instructions(argv) for column, argv in runs.items()}
        for path in inputs:
            os.unlink(path)
        row = [name or "(empty script)",
               "%.1f" % (counts["kel"] / 1e6) if counts["kel"] else "fail"]
        for column, _, _ in others:
            other = counts.get(column)
            if other and counts["kel"]:
                row += ["%.1f" % (other / 1e6), "%.2f" % (counts["kel"] / other)]
                if name:
                    ratios[column].append(counts["kel"] / other)
            else:
                row += ["-", "-"]
        rows.append(row)
    for path in empty.values():
        os.unlink(path)
    os.rmdir(input_dir)
    mean = ["geometric mean", ""]
    for column, _, _ in others:
        value = geometric_mean(ratios[column])
        mean += ["", "%.2f" % value if value else "-"]
    rows.append(mean)
    print()
    print("instructions (valgrind callgrind, whole process, millions; ratio = Kel / other)")
    table(header, rows)


def growths(values, base, least):
    """Growth from each size to the next of values less base, "-" where the smaller one is
    below least (or missing)."""
    out = []
    for before, after in zip(values, values[1:]):
        if before is None or after is None or before - base < least:
            out.append("-")
        else:
            out.append("%.1f" % (max(after - base, 1e-9) / max(before - base, 1e-9)))
    return out


def scaling(kel, names, repeat, limit, count_instructions):
    """Times each scaling script at every size; a size is skipped once the one before took
    longer than limit seconds. growth = time at n / time at n/10 after start-up is taken off,
    shown where the smaller run took at least 10 ms more than start-up. With
    count_instructions the growth of the instruction counts (start-up taken off) follows:
    steady where wall times are not."""
    empty_fd, empty = tempfile.mkstemp(prefix="kelbench-", suffix=".kel")
    os.close(empty_fd)
    base = statistics.median(t for t in (spawn_time([kel, empty]) for _ in range(repeat * 5))
                             if t is not None)
    base_count = instructions([kel, empty]) if count_instructions else None
    os.unlink(empty)
    header = ["scaling"] + ["n=%d s" % n for n in SCALING_SIZES] + \
             ["growth %d" % n for n in SCALING_SIZES[1:]]
    if base_count:
        header += ["instr growth %d" % n for n in SCALING_SIZES[1:]]
    rows = []
    for name in names:
        times, counts, row, last = [], [], [name], 0.0
        for n in SCALING_SIZES:
            if last > limit:
                times.append(None)
                counts.append(None)
                row.append("skipped")
                continue
            argv = [kel, name + ".kel", str(n)]
            seconds, _, out = median_of(argv, repeat, SCALING, False)
            times.append(seconds)
            row.append("%.3f" % seconds if seconds is not None else "fail")
            last = seconds if seconds is not None else limit + 1
            # valgrind runs some 50 times slower: a size only when the one before ran fewer
            # than 10^9 instructions
            small = not counts or (counts[-1] is not None and counts[-1] < 1e9)
            counts.append(instructions(argv, SCALING)
                          if base_count and seconds is not None and small else None)
        row += growths(times, base, 0.01)
        if base_count:
            row += growths(counts, base_count, 1e6)
        rows.append(row)
        sys.stdout.flush()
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
    parser.add_argument("--startup-runs", type=int, default=100,
                        help="runs of each program on an empty script (median kept)")
    parser.add_argument("--instructions", action="store_true",
                        help="also count every benchmark's instructions with valgrind")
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
                args.repeat, args.limit, args.instructions)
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
        inputs = write_inputs(name, input_dir)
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
    start_up([("kel", kel, ".kel")] + others, args.startup_runs)
    if args.instructions:
        instruction_table(kel, others, names)
    if not args.no_scaling and not args.names:
        scaling(kel, scaling_names, args.repeat, args.limit, args.instructions)
    return 1 if any("fail" in r for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
