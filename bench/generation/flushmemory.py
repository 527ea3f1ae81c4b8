#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Peak memory of ".Flush" by drawing threads and report length, in one command.

Each measurement is a fresh `bench_generation child whole <records>` with COLVANE_PDF_THREADS
set: generation, then the heap trimmed, the kernel's peak resident set reset to the current
one (/proc/self/clear_refs) right before ".Flush" and read right after it, so the flush's own
peak above the resident set it started from is reported. Rounds are interleaved (every size
and thread count once per round, the order rotating); the tables give medians.

  bench/generation/flushmemory.py [--build DIR] [--records 10000,100000,1000000]
                                  [--threads 1,2,4,all] [--rounds 3] [--json FILE]

--build is the folder bench_generation is built in (Release, default
<tree>/build-bench-release; configured and built first unless --no-build).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wholeprocess import machine, note, result_line  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def build(folder):
    note("== building bench_generation (Release) in %s" % folder)
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "bench_generation", "-j",
                    os.environ.get("BENCH_GENERATION_JOBS", "6")], check=True,
                   stdout=subprocess.DEVNULL)


def mib(kb):
    return kb / 1024.0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(ROOT, "build-bench-release"))
    p.add_argument("--no-build", action="store_true")
    p.add_argument("--records", default="10000,100000,1000000")
    p.add_argument("--threads", default="1,2,4,all")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--json", help="append every child's result here, one JSON object a line")
    a = p.parse_args()
    model, cores, load_start = machine()
    records = [int(r) for r in a.records.split(",")]
    threads = []
    for t in a.threads.split(","):
        n = cores if t == "all" else int(t)
        if n not in threads:
            threads.append(n)
    if not a.no_build:
        build(a.build)
    gen = os.path.join(a.build, "bench", "generation", "bench_generation")
    if not os.access(gen, os.X_OK):
        sys.exit("flushmemory.py: %s is not built" % gen)

    cases = [(r, t) for r in records for t in threads]
    results = {case: [] for case in cases}
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("BENCH_GENERATION_SAMPLE_RSS", None)
    for round_ in range(a.rounds):
        shift = round_ % len(cases)
        for r, t in cases[shift:] + cases[:shift]:
            note("round %d/%d: %d records, %d threads" % (round_ + 1, a.rounds, r, t))
            out = subprocess.run([gen, "child", "whole", str(r)],
                                 env=dict(env, COLVANE_PDF_THREADS=str(t)),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            res = result_line(out.stdout)
            if out.returncode != 0 or not res:
                note("    FAILED (%d): %s" % (out.returncode, out.stderr.strip()[-400:]))
                continue
            if res.get("threads") != t:
                note("    the child drew with %s threads, not %d" % (res.get("threads"), t))
            res["asked"] = t
            results[(r, t)].append(res)
            if a.json:
                with open(a.json, "a") as f:
                    f.write(json.dumps(res) + "\n")
    _, _, load_end = machine()

    def med(case, key):
        values = [res[key] for res in results[case] if key in res]
        return statistics.median(values) if values else float("nan")

    methods = sorted({res.get("flushPeakMethod", "?") for rs in results.values() for res in rs})
    print("#### Peak memory of the flush (flushmemory.py)")
    print()
    print("Machine: %s, %d cores (/proc/cpuinfo); load average %s at the start, %s at the end. "
          "Rounds: %d, interleaved; medians. Peak: %s." % (model, cores, load_start, load_end,
                                                         a.rounds, ", ".join(methods)))
    print()
    print("| records (pages) | drawing threads | resident before .Flush, MiB | peak of "
          ".Flush, MiB | above the start: .Flush, MiB | above the start: .Flush + .Close, MiB "
          "| .Flush, s | pages/s |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for r, t in cases:
        case = (r, t)
        if not results[case]:
            print("| %s | %d | failed | | | | | |" % ("{:,}".format(r), t))
            continue
        pages = int(med(case, "pages"))
        seconds = med(case, "flushSeconds")
        print("| %s (%s) | %d | %.1f | %.1f | %.1f | %.1f | %.3f | %.0f |" % (
            "{:,}".format(r), "{:,}".format(pages), t, mib(med(case, "rssBeforeFlushKb")),
            mib(med(case, "flushPeakKb")), mib(med(case, "flushPeakAboveKb")),
            mib(med(case, "flushClosePeakAboveKb")), seconds,
            pages / seconds if seconds > 0 else 0))
    print()
    for key, what in (("flushPeakAboveKb", ".Flush"),
                      ("flushClosePeakAboveKb", ".Flush + .Close")):
        print("Peak above the start of %s, MiB (median), by threads and length; the last "
              "column is the growth per page from the shortest to the longest report:" % what)
        print()
        print("| drawing threads | " + " | ".join("{:,} records".format(r) for r in records)
              + " | longest / shortest | bytes a page more |")
        print("|---:|" + "---:|" * (len(records) + 2))
        for t in threads:
            above = [med((r, t), key) for r in records]
            pages = [med((r, t), "pages") for r in records]
            ratio = above[-1] / above[0] if above[0] > 0 else float("nan")
            per_page = ((above[-1] - above[0]) * 1024 / (pages[-1] - pages[0])
                        if len(records) > 1 and pages[-1] > pages[0] else float("nan"))
            print("| %d | %s | %.2f | %.0f |" % (
                t, " | ".join("%.1f" % mib(v) for v in above), ratio, per_page))
        print()


if __name__ == "__main__":
    main()
