#!/usr/bin/env python3
# Runs each script benchmark in bench/scripts/ with Kel and with every other interpreter on
# the machine, and prints best wall times, Kel/other time ratios and peak memory side by side.
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "scripts")
ROOT = os.path.dirname(HERE)

# The other languages: column name, program, script suffix.
OTHERS = [("python3", "python3", ".py"), ("perl", "perl", ".pl"), ("lua", "lua5.4", ".lua")]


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


def measure(argv):
    """Runs argv once, giving (seconds, peak KB, status, stdout, stderr).

    The peak is measured by /usr/bin/time when present: a child forked straight from this
    process would report at least this process's own resident size."""
    timer = shutil.which("time", path="/usr/bin")
    report = None
    if timer:
        fd, report = tempfile.mkstemp(prefix="kelbench-")
        os.close(fd)
        argv = [timer, "-f", "%M", "-o", report] + argv
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=SCRIPTS)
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


def best_of(argv, repeat):
    times, peak, result = [], 0, None
    for _ in range(repeat):
        elapsed, rss, code, out, err = measure(argv)
        if code != 0:
            return None, 0, "exit %d: %s" % (code, err.splitlines()[0] if err else "")
        times.append(elapsed)
        peak = max(peak, rss)
        result = out
    return min(times), peak, result


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=None,
                        help="build tree holding bin/kelsh83 or bin/kelbench "
                             "(default: build-release, else build)")
    parser.add_argument("--kel", default=None, help="Kel program to run the .kel scripts")
    parser.add_argument("--repeat", type=int, default=3, help="runs per benchmark (best is kept)")
    parser.add_argument("--kel-only", action="store_true", help="run the Kel scripts only")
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
    others = [] if args.kel_only else [o for o in OTHERS if shutil.which(o[1])]
    missing = [o[1] for o in OTHERS if not shutil.which(o[1])]

    names = args.names or sorted(f[:-4] for f in os.listdir(SCRIPTS) if f.endswith(".kel"))
    print("Kel program: %s; best of %d runs; ratio = Kel time / other time; peak = max RSS"
          % (kel, args.repeat))
    if missing and not args.kel_only:
        print("not on this machine: %s" % ", ".join(missing))

    header = ["benchmark", "kel s"]
    for column, _, _ in others:
        header += [column + " s", "ratio"]
    header += ["kel MB"] + [column + " MB" for column, _, _ in others]
    rows, notes = [], []
    for name in names:
        kel_time, kel_peak, kel_out = best_of([kel, name + ".kel"], args.repeat)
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
            other_time, other_peak, other_out = best_of([program, script], args.repeat)
            if other_time is None:
                row += ["fail", "-"]
                notes.append("%s: %s %s" % (name, column, other_out))
                peaks.append("-")
                continue
            ratio = "%.2f" % (kel_time / other_time) if kel_time is not None else "-"
            if kel_time is not None and other_out != kel_out:
                ratio += "!"
                notes.append("%s: %s printed %r, kel %r" % (name, column, other_out, kel_out))
            row += ["%.3f" % other_time, ratio]
            peaks.append("%.1f" % (other_peak / 1024.0))
        rows.append(row + peaks)
        sys.stdout.flush()

    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    for r in [header] + rows:
        print("  ".join(c.rjust(w) if i else c.ljust(w) for i, (c, w) in enumerate(zip(r, widths))))
    for note in notes:
        print("note: " + note)
    return 1 if any("fail" in r for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
