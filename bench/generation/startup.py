#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""colvane-run's start-up, builds side by side: for each build (--build LABEL=FOLDER), a
script of ".Open", ".Ini", ".Close" (the fixed cost of a run) and the 10,000-record invoice
run (".Preview" answered Print, into a PDF), each under `perf stat -r N` (task clock and
wall), pinned to one core (taskset -c CORE, COLVANE_PDF_THREADS=1), the builds interleaved
round by round (the order rotates); medians over the rounds. Then, once per build, the
dynamic loader's own count (LD_DEBUG=statistics: relocations, and the objects it loaded) for
the fixed script. Prints a markdown table and the machine (from /proc/cpuinfo).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wholeprocess import machine  # noqa: E402


def perf_stat(argv, env, repeats):
    """(task clock ms, wall ms): means of `repeats` runs, from perf stat."""
    out = subprocess.run(["perf", "stat", "-r", str(repeats), "-x,", "-e",
                          "task-clock,duration_time"] + argv, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    values = {}
    for line in out.stderr.splitlines():
        fields = line.split(",")
        if len(fields) > 3 and fields[2] in ("task-clock", "duration_time"):
            values[fields[2]] = float(fields[0])
    if len(values) != 2:
        sys.exit("startup.py: perf stat failed: %s" % out.stderr.strip()[-400:])
    return values["task-clock"], values["duration_time"] / 1e6  # ns to ms


def loader_counts(argv, env):
    """(relocations, relocations from the cache, objects loaded) from LD_DEBUG=statistics,files."""
    run = subprocess.run(argv, env=dict(env, LD_DEBUG="statistics,files"),
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    text = run.stderr
    # The totals at exit, which count the objects opened later (plugins, modules) too.
    relocs = sum(int(n) for n in re.findall(r"final number of relocations:\s+(\d+)", text))
    cached = sum(int(n) for n in re.findall(r"final number of relocations from cache:\s+(\d+)",
                                            text))
    objects = len(set(re.findall(r"file=(\S+) \[0\];  generating link map", text)))
    return relocs, cached, objects


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="append", required=True,
                        help="LABEL=FOLDER of a build (its tools/colvane-run and bench_generation)")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--repeats", type=int, default=40, help="perf stat -r of the fixed script")
    parser.add_argument("--repeats-long", type=int, default=5,
                        help="perf stat -r of the 10,000-record run")
    parser.add_argument("--core", default="0", help="the core of taskset -c")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.build]
    work = tempfile.mkdtemp(prefix="bench-startup-")
    try:
        return run(args, builds, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(args, builds, work):
    model, cores, load_start = machine()
    # The invoice script (and its INI under XDG_CONFIG_HOME) from the first build's
    # bench_generation; the fixed script is its first two lines and ".Close".
    folder = os.path.join(work, "script")
    gen = os.path.join(builds[0][1], "bench", "generation", "bench_generation")
    subprocess.run([gen, "child", "script", "10000", folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    long_script = os.path.join(folder, "run.jsonl")
    fixed_script = os.path.join(folder, "fixed.jsonl")
    with open(long_script) as f, open(fixed_script, "w") as out:
        out.write(f.readline() + f.readline() + '[".Close"]\n')
    env = dict(os.environ, XDG_CONFIG_HOME=folder, COLVANE_PDF_THREADS="1")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    pdf = os.path.join(work, "out.pdf")

    def argv(build, script):
        return ["taskset", "-c", args.core, os.path.join(build, "tools", "colvane-run"), "--pdf",
                pdf, "--preview", "print", script]

    cases = [("fixed", fixed_script, args.repeats), ("10,000 records", long_script,
                                                    args.repeats_long)]
    got = {}
    jobs = [(label, build, case, script, repeats) for case, script, repeats in cases
            for label, build in builds]
    for rnd in range(args.rounds):
        print("round %d of %d" % (rnd + 1, args.rounds), file=sys.stderr, flush=True)
        shift = rnd % len(jobs)
        for label, build, case, script, repeats in jobs[shift:] + jobs[:shift]:
            got.setdefault((label, case), []).append(perf_stat(argv(build, script), env, repeats))
    counts = {label: loader_counts(argv(build, fixed_script), env) for label, build in builds}
    _, _, load_end = machine()

    med = statistics.median
    print("Machine: %s, %d cores (/proc/cpuinfo); load average %s at the start, %s at the end. "
          "%d rounds, interleaved; medians of the rounds' means (perf stat -r %d for the fixed "
          "script, -r %d for 10,000 records); taskset -c %s, COLVANE_PDF_THREADS=1." % (
              model, cores, load_start, load_end, args.rounds, args.repeats, args.repeats_long,
              args.core))
    print()
    print("| build | fixed script: task clock, ms | wall, ms | 10,000 records: task clock, ms "
          "| wall, ms | relocations (from cache) | objects loaded |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for label, _ in builds:
        fixed = got[(label, "fixed")]
        long_ = got[(label, "10,000 records")]
        relocs, cached, objects = counts[label]
        print("| %s | %.1f | %.1f | %.1f | %.1f | %s (%s) | %d |" % (
            label, med(t for t, _ in fixed), med(w for _, w in fixed),
            med(t for t, _ in long_), med(w for _, w in long_), format(relocs, ","),
            format(cached, ","), objects))
    return 0


if __name__ == "__main__":
    sys.exit(main())
