#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""colvane-run on a form that shows the page count ("Page N of M") beside the same form
without the count: whole processes, 20,000 pages by default, one core (taskset -c 0,
COLVANE_PDF_THREADS=1) and every core, interleaved rounds (the order rotates), medians and
peak resident memory. With --old, a previous build runs in the same rounds and every PDF of
a form is compared byte for byte with the other build's (the runs pass --now, so the bytes
do not depend on the clock).

The report: docs/forms/letter-landscape.json (its page number "pPage <<<#p of <<<#n") and a
copy whose page number is "pPage <<<#p"; ".Open", a column at 1 mm headed "No", ".Flush"
(so the pages go to the printer as they are finished), 32 detail lines a page ("Row N"),
".Close".

  bench/generation/countform.py --colvane-run build-rel/tools/colvane-run \\
      [--old /path/to/previous/colvane-run] [--pages 20000] [--rounds 5] [--runtime-dir DIR]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wholeprocess import machine, note, timed  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
COUNT_FORM = os.path.join(ROOT, "docs", "forms", "letter-landscape.json")
LINES_PER_PAGE = 32  # the Letter form's 130 mm detail area of 4 mm lines
NOW = "--now=2026-12-17 09:05:07"


def write_inputs(work, pages):
    with open(COUNT_FORM) as f:
        form = json.load(f)
    for control in form["controls"]:
        if control.get("binding") == "pageNumber":
            control["picture"] = "pPage <<<#p"
    plain = os.path.join(work, "letter-without-count.json")
    with open(plain, "w") as f:
        json.dump(form, f, indent=1)
    script = os.path.join(work, "rows.jsonl")
    with open(script, "w") as f:
        f.write('[".Open","Forms","0"]\n[".XPos","1","1"]\n[".Head","No","1"]\n[".Flush"]\n')
        for line in range(1, pages * LINES_PER_PAGE + 1):
            f.write('[".Fld","Row %d","1"]\n[".Print"]\n' % line)
        f.write('[".Close"]\n')
    return {"with the count": COUNT_FORM, "without the count": plain}, script


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--colvane-run", required=True)
    parser.add_argument("--old", default="", help="a previous build's colvane-run")
    parser.add_argument("--pages", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runtime-dir", default="",
                        help="XDG_RUNTIME_DIR of the runs; default: the environment's")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="bench-countform-")
    forms, script = write_inputs(work, args.pages)
    builds = {"new": os.path.abspath(args.colvane_run)}
    if args.old:
        builds["old"] = os.path.abspath(args.old)
    env = dict(os.environ)
    if args.runtime_dir:
        env["XDG_RUNTIME_DIR"] = args.runtime_dir
    model, cores, load_start = machine()
    started = time.strftime("%Y-%m-%d %H:%M:%S")
    jobs = [(build, form, mode) for build in builds for form in forms
            for mode in ("one core", "every core")]
    walls, rss, identical = {}, {}, {}
    for rnd in range(args.rounds):
        note("round %d of %d" % (rnd + 1, args.rounds))
        shift = rnd % len(jobs)
        for build, form, mode in jobs[shift:] + jobs[:shift]:
            pdf = os.path.join(work, "%s-%s-%s.pdf" % (build, form.replace(" ", "-"),
                                                       mode.replace(" ", "-")))
            if os.path.exists(pdf):
                os.remove(pdf)
            argv = [builds[build], "--form", forms[form], "--pdf", pdf, NOW, script]
            run_env = env
            if mode == "one core":
                argv = ["taskset", "-c", "0"] + argv
                run_env = dict(env, COLVANE_PDF_THREADS="1")
            wall, peak, status, _ = timed(argv, env=run_env)
            if status != 0:
                continue
            walls.setdefault((build, form, mode), []).append(wall)
            rss.setdefault((build, form, mode), []).append(peak / 1024.0)
        if "old" in builds:
            for form in forms:
                for mode in ("one core", "every core"):
                    name = "%s-" + form.replace(" ", "-") + "-" + mode.replace(" ", "-") + ".pdf"
                    a, b = (os.path.join(work, name % build) for build in ("old", "new"))
                    same = subprocess.run(["cmp", "-s", a, b]).returncode == 0
                    identical[(form, mode)] = identical.get((form, mode), True) and same
    _, _, load_end = machine()

    print("#### Page count forms, %s (`countform.py --pages %d --rounds %d`)\n"
          % (started, args.pages, args.rounds))
    print("Machine: %s, %d cores (/proc/cpuinfo); load average %s at the start, %s at the end. "
          "%d rounds, interleaved; medians.\n" % (model, cores, load_start, load_end,
                                                 args.rounds))
    print("| build | form | cores | whole process, s | pages/s | peak RSS, MiB |")
    print("|---|---|---|---:|---:|---:|")
    for build, form, mode in sorted(walls, key=lambda k: (k[2], k[1], k[0])):
        wall = statistics.median(walls[(build, form, mode)])
        print("| %s | %s | %s | %.3f | %.0f | %.1f |" % (
            build, form, mode, wall, args.pages / wall,
            statistics.median(rss[(build, form, mode)])))
    print()
    for build in builds:
        for mode in ("one core", "every core"):
            with_count = walls.get((build, "with the count", mode))
            without = walls.get((build, "without the count", mode))
            if with_count and without:
                print("- %s build, %s: with the count / without = %.2f" % (
                    build, mode, statistics.median(with_count) / statistics.median(without)))
    for (form, mode), same in sorted(identical.items()):
        print("- PDF of the form %s, %s: %s" % (
            form, mode, "byte-identical between the builds" if same else "**differs**"))


if __name__ == "__main__":
    main()
