#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Whole-process side-by-side runs of the invoice report: each tool started as a user starts
it, timed from the start of the process to its exit with the PDF on disk, interleaved round
by round (the order rotates), medians over the rounds, on one core (taskset -c 0) and on
every core. Prints a markdown table with ratios and the machine (from /proc/cpuinfo, read at
run time).

Tools: colvane-run with a JSON Lines script; bench_generation "child whole" (the builder in
process, its own timer beside); bench_generation "child direct" (the builder's page files
painted onto one QPdfWriter); bench_generation "child cairo" (the same page files drawn onto
one cairo PDF surface with the direct writer's glyphs); reportlab_peer.py; fpdf_peer.php;
tcpdf_peer.php; bench_haru_peer (C on libharu); bench_floor_peer (the single-pass floor).
Every peer embeds Liberation Serif and Liberation Serif Bold. The slow peers (ReportLab,
TCPDF, QPdfWriter, cairo) run up to --slow-records records only.
Generation alone ("child gen <records> noflush", one core) with its peak resident memory.
One-core runs get COLVANE_PDF_THREADS=1, so Colvane's flush draws on one thread there.

After the rounds, page 1 of each PDF writer's file (Colvane's flush, QPdfWriter, cairo) of
the smallest record count is read back with pdftotext and its words compared.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def note(text):
    print(text, file=sys.stderr, flush=True)


def machine():
    model, cores = "?", 0
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name") and model == "?":
                model = line.split(":", 1)[1].strip()
            if line.startswith("processor"):
                cores += 1
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    return model, cores, load


def timed(argv, env=None, stdout=subprocess.DEVNULL):
    """Runs argv; returns (wall seconds, peak RSS KiB, exit status, standard output)."""
    with tempfile.TemporaryFile() as errfile:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, env=env, stdout=stdout, stderr=errfile)
        out = b""
        if stdout == subprocess.PIPE:
            out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        errfile.seek(0)
        err = errfile.read().decode(errors="replace")
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        note("    FAILED (%d): %s: %s" % (proc.returncode, " ".join(argv), err.strip()[-400:]))
    return wall, usage.ru_maxrss, proc.returncode, out.decode(errors="replace")


def result_line(out):
    for line in out.splitlines():
        if line.startswith("RESULT "):
            return json.loads(line[7:])
    return {}


def pdf_pages(path):
    try:
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    except OSError:
        return 0
    for line in info.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


class Bench:
    def __init__(self, build, work):
        self.gen = os.path.join(build, "bench", "generation", "bench_generation")
        self.run = os.path.join(build, "tools", "colvane-run")
        self.work = work
        self.haru = os.path.join(build, "bench", "generation", "bench_haru_peer")
        self.floor = os.path.join(build, "bench", "generation", "bench_floor_peer")
        self.fonts = os.path.join(work, "fpdf-fonts")
        self.tcpdf_fonts = os.path.join(work, "tcpdf-fonts")
        self.runtime_dir = None
        for tool in (self.gen, self.run, self.haru, self.floor):
            if not os.access(tool, os.X_OK):
                sys.exit("wholeprocess.py: %s is not built" % tool)

    def script_folder(self, records):
        folder = os.path.join(self.work, "script-%d" % records)
        if not os.path.exists(os.path.join(folder, "run.jsonl")):
            subprocess.run([self.gen, "child", "script", str(records), folder], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return folder

    def tools(self, records):
        """(name, argv, env, pdf, inner-time key) for every whole-process measurement."""
        out = os.path.join(self.work, "out.pdf")
        base = dict(os.environ)
        if self.runtime_dir:
            base["XDG_RUNTIME_DIR"] = self.runtime_dir
        base.pop("COLVANE_PDF_THREADS", None)
        base.setdefault("QT_QPA_PLATFORM", "offscreen")
        folder = self.script_folder(records)
        run_env = dict(base, XDG_CONFIG_HOME=folder)
        return [
            ("colvane-run", [self.run, "--pdf", out, "--preview", "print",
                             os.path.join(folder, "run.jsonl")], run_env, out, None),
            # The same run writing neither the structure tree nor PDF/A's parts, beside the
            # default tagged PDF/UA-1 and PDF/A-2b file: what tagging costs.
            ("colvane-run --untagged --no-pdfa",
             [self.run, "--untagged", "--no-pdfa", "--pdf", out, "--preview", "print",
              os.path.join(folder, "run.jsonl")], run_env, out, None),
            ("bench_generation whole (in process)", [self.gen, "child", "whole", str(records)],
             base, None, "wholeSeconds"),
            ("QPdfWriter direct", [self.gen, "child", "direct", str(records)], base, None,
             None),
            ("cairo PDF surface", [self.gen, "child", "cairo", str(records)], base, None,
             "wholeSeconds"),
            ("ReportLab", ["/usr/bin/python3", os.path.join(HERE, "reportlab_peer.py"),
                           "--records", str(records), "--compress", "0", "--out", out], base,
             out, "seconds"),
            ("PHP FPDF", ["php", os.path.join(HERE, "fpdf_peer.php"), "--records",
                          str(records), "--out", out, "--fonts", self.fonts], base, out,
             "seconds"),
            ("PHP TCPDF", ["php", os.path.join(HERE, "tcpdf_peer.php"), "--records",
                           str(records), "--out", out, "--fonts", self.tcpdf_fonts], base, out,
             "seconds"),
            ("libharu", [self.haru, "--records", str(records), "--out", out], base, out,
             "seconds"),
            ("single-pass floor", [self.floor, "--records", str(records), "--out", out], base,
             out, "seconds"),
        ]


SINGLE_THREADED = ("ReportLab", "PHP FPDF", "PHP TCPDF", "libharu", "single-pass floor",
                   "QPdfWriter direct", "cairo PDF surface")
SLOW = ("ReportLab", "PHP TCPDF", "QPdfWriter direct", "cairo PDF surface")

# The PDF writers compared on the same page files: (tool, bench_generation child kind, PDF
# file name the child keeps, key of its drawing time).
WRITERS = (("bench_generation whole (in process)", "whole", "whole.pdf", "flushSeconds"),
           ("QPdfWriter direct", "direct", "direct.pdf", "drawSeconds"),
           ("cairo PDF surface", "cairo", "cairo.pdf", "drawSeconds"))


def page_one_words(bench, records, work):
    """{tool: the words pdftotext reads on page 1 of its PDF}, from one more run of each."""
    words = {}
    for name, kind, pdf, _ in WRITERS:
        keep = os.path.join(work, "keep-" + kind)
        env = dict(os.environ, BENCH_GENERATION_KEEP=keep, COLVANE_PDF_THREADS="1")
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        subprocess.run([bench.gen, "child", kind, str(records)], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            text = subprocess.run(["pdftotext", "-f", "1", "-l", "1",
                                   os.path.join(keep, pdf), "-"], capture_output=True,
                                  text=True).stdout
        except OSError:
            text = ""
        words[name] = text.split()
    return words


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--records", default="10000,100000",
                        help="comma-separated record counts (1000000 is optional)")
    parser.add_argument("--runtime-dir", default="",
                        help="XDG_RUNTIME_DIR of the runs (where Colvane's page folders go when "
                        "it is a private tmpfs); default: the environment's")
    parser.add_argument("--slow-records", type=int, default=100000,
                        help="largest record count the slow peers run")
    parser.add_argument("--gen-records", default="1000,100000,1000000",
                        help="record counts of the generation-only runs")
    args = parser.parse_args()
    records_list = [int(r) for r in args.records.split(",") if r]
    gen_list = [int(r) for r in args.gen_records.split(",") if r]
    work = tempfile.mkdtemp(prefix="bench-whole-")
    bench = Bench(args.build, work)
    bench.runtime_dir = args.runtime_dir or None
    if args.runtime_dir:  # every child, the generation-only runs too
        os.environ["XDG_RUNTIME_DIR"] = args.runtime_dir
    model, cores, load_start = machine()
    started = time.strftime("%Y-%m-%d %H:%M:%S")
    # Font definitions for FPDF made once, outside every timed run.
    subprocess.run(["php", os.path.join(HERE, "fpdf_peer.php"), "--records", "1", "--out",
                    os.path.join(work, "warm.pdf"), "--fonts", bench.fonts], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["php", os.path.join(HERE, "tcpdf_peer.php"), "--records", "1", "--out",
                    os.path.join(work, "warm.pdf"), "--fonts", bench.tcpdf_fonts], check=True,
                   stdout=subprocess.DEVNULL)

    walls, rss, inner, pages, results, sizes = {}, {}, {}, {}, {}, {}
    gen_rate, gen_rss, gen_thread = {}, {}, {}
    for rnd in range(args.rounds):
        note("round %d of %d" % (rnd + 1, args.rounds))
        jobs = []
        for records in records_list:
            for name, argv, env, pdf, key in bench.tools(records):
                for mode in ("one core", "two cores", "all cores"):
                    if mode != "one core" and name in SINGLE_THREADED:
                        continue
                    if name in SLOW and records > args.slow_records:
                        continue
                    if mode == "two cores" and name != "colvane-run":
                        continue
                    jobs.append((records, name, mode, argv, env, pdf, key))
        for records in gen_list:
            jobs.append((records, "generation", "one core",
                         [bench.gen, "child", "gen", str(records), "noflush"], None, None, None))
        shift = rnd % len(jobs)
        for records, name, mode, argv, env, pdf, key in jobs[shift:] + jobs[:shift]:
            pin = {"one core": ["taskset", "-c", "0"], "two cores": ["taskset", "-c", "0,1"]}
            full = pin.get(mode, []) + argv
            if mode == "one core" and env is not None:
                env = dict(env, COLVANE_PDF_THREADS="1")
            if pdf and os.path.exists(pdf):
                os.remove(pdf)
            note("  %s, %d records, %s" % (name, records, mode))
            wall, peak, status, out = timed(full, env=env, stdout=subprocess.PIPE)
            if status != 0:
                continue
            res = result_line(out)
            k = (records, name, mode)
            if name == "generation":
                gen_rate.setdefault(records, []).append(res["pages"] / res["genSeconds"])
                gen_thread.setdefault(records, []).append(
                    res["pages"] / max(1e-9, res.get("genThreadCpuSeconds", 0)))
                gen_rss.setdefault(records, []).append(res["hwmGenKb"] / 1024)
                pages[k] = res["pages"]
                continue
            walls.setdefault(k, []).append(wall)
            results.setdefault(k, []).append(res)
            size = res.get("pdfBytes") or (os.path.getsize(pdf) if pdf and os.path.exists(pdf)
                                           else 0)
            if size:
                sizes[k] = size
            rss.setdefault(k, []).append(peak / 1024)
            if key and key in res:
                inner.setdefault(k, []).append(res[key])
            if k not in pages:
                pages[k] = res.get("pages") or (pdf_pages(pdf) if pdf else 0)
    words = page_one_words(bench, min(records_list), work) if records_list else {}
    _, _, load_end = machine()

    med = lambda v: statistics.median(v) if v else float("nan")
    print("## Whole processes, %s" % started)
    print()
    print("Machine: %s, %d cores (/proc/cpuinfo); load average %s at the start, %s at the "
          "end. %d rounds, interleaved; medians. Colvane's page folders in %s." % (
              model, cores, load_start, load_end, args.rounds,
              "XDG_RUNTIME_DIR=%s" % (args.runtime_dir or os.environ.get("XDG_RUNTIME_DIR"))
              if (args.runtime_dir or os.environ.get("XDG_RUNTIME_DIR")) else "TMPDIR"))
    print()
    print("| records (pages) | tool | cores | whole process, s | pages/s | its own timer, s "
          "| peak RSS, MiB | PDF bytes/page |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    for (records, name, mode), v in sorted(walls.items(), key=lambda kv: (kv[0][0],)):
        k = (records, name, mode)
        p = pages.get(k, 0)
        print("| %s (%s) | %s | %s | %.3f | %.0f | %s | %.1f | %s |" % (
            format(records, ","), format(p, ","), name, mode, med(v), p / med(v), (
                "%.3f" % med(inner[k])) if k in inner else "", med(rss[k]),
            format(round(sizes[k] / p), ",") if sizes.get(k) and p else ""))
    print()
    print("Ratios (the peer's median whole-process time over colvane-run's; \"one core\" is "
          "taskset -c 0 for both; \"all cores\" is colvane-run on every core against the "
          "peer on one, as the peers draw on one thread; a blank is a peer not run at that "
          "size):")
    print()
    print("| records (pages) | one core: PHP FPDF | libharu (C) | cairo | ReportLab | TCPDF "
          "| all cores: FPDF | all cores: libharu | all cores / one core | two cores / one "
          "core | colvane-run / in process, one core | one core, us a page: Colvane / floor |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for records in records_list:
        w = lambda name, mode="one core": med(walls.get((records, name, mode), []))
        one, many = w("colvane-run"), w("colvane-run", "all cores")
        two = w("colvane-run", "two cores")
        cell = lambda v: "" if v != v else "%.2f" % v
        p = pages.get((records, "colvane-run", "one core"), 0) or 1
        floor = w("single-pass floor")
        print("| %s (%s) | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %.0f / %.0f = "
              "%.2f |" % (
                  format(records, ","), format(p, ","), cell(w("PHP FPDF") / one),
                  cell(w("libharu") / one), cell(w("cairo PDF surface") / one),
                  cell(w("ReportLab") / one), cell(w("PHP TCPDF") / one),
                  cell(w("PHP FPDF") / many), cell(w("libharu") / many), cell(one / many),
                  cell(one / two), cell(one / w("bench_generation whole (in process)")),
                  one / p * 1e6, floor / p * 1e6, one / floor))
    print()
    print("The PDF writers on the same page files, one core (taskset -c 0, "
          "COLVANE_PDF_THREADS=1): Colvane's flush (bench_generation whole), the QPdfWriter "
          "and the cairo PDF surface; drawing is the flush or the painting of the page files "
          "alone, by the child's own timer:")
    print()
    print("| records | writer | whole process, s | drawing, s | PDF bytes/page | whole / "
          "Colvane's | drawing / Colvane's |")
    print("|---:|---|---:|---:|---:|---:|---:|")
    for records in [r for r in records_list if r <= args.slow_records]:
        base_k = (records, WRITERS[0][0], "one core")
        base_wall = med(walls.get(base_k, []))
        base_draw = med([r[WRITERS[0][3]] for r in results.get(base_k, []) if WRITERS[0][3] in r])
        for name, _, _, key in WRITERS:
            k = (records, name, "one core")
            wall = med(walls.get(k, []))
            draw = med([r[key] for r in results.get(k, []) if key in r])
            p = pages.get(k, 0)
            print("| %s | %s | %.3f | %.3f | %s | %.2f | %.2f |" % (
                format(records, ","), name, wall, draw,
                format(round(sizes[k] / p), ",") if sizes.get(k) and p else "",
                wall / base_wall, draw / base_draw))
    if words:
        reference = words[WRITERS[0][0]]
        print()
        print("Page 1 of %s records through pdftotext: %s reads %d words; %s." % (
            format(min(records_list), ","), WRITERS[0][0], len(reference), "; ".join(
                "%s: %s" % (name, "the same words in the same order" if words[name] == reference
                            else "the same words in another order"
                            if sorted(words[name]) == sorted(reference) and reference
                            else "DIFFERENT words (%d)" % len(words[name]))
                for name, _, _, _ in WRITERS[1:])))
    print()
    print("Flush alone (\".Flush\": page files to a finished PDF on disk, by bench_generation "
          "whole's own timer, in the runs above):")
    print()
    print("| records (pages) | one core, s | pages/s (target >= 10,000) | all cores, s | pages/s |")
    print("|---|---:|---:|---:|---:|")
    for records in records_list:
        name = "bench_generation whole (in process)"
        f1 = med([r["flushSeconds"] for r in results.get((records, name, "one core"), [])
                  if "flushSeconds" in r])
        fn = med([r["flushSeconds"] for r in results.get((records, name, "all cores"), [])
                  if "flushSeconds" in r])
        p = pages.get((records, name, "one core"), 0)
        print("| %s (%s) | %.3f | %.0f | %.3f | %.0f |" % (
            format(records, ","), format(p, ","), f1, p / f1, fn, p / fn))
    print()
    print("Generation alone (\".Open\" to the end of \".Preview\", page files written; "
          "bench_generation child gen, taskset -c 0):")
    print()
    print("| records (pages) | pages/s, median (wall) | pages per CPU second of the caller's "
          "thread, median (target >= 10,000) | peak RSS after generation, MiB |")
    print("|---|---:|---:|---:|")
    for records in gen_list:
        p = pages.get((records, "generation", "one core"), 0)
        print("| %s (%s) | %.0f | %.0f | %.1f |" % (format(records, ","), format(p, ","),
                                            med(gen_rate.get(records, [])),
                                            med(gen_thread.get(records, [])),
                                            med(gen_rss.get(records, []))))
    if len(gen_list) >= 2 and gen_rss.get(gen_list[0]) and gen_rss.get(gen_list[-1]):
        print()
        print("Peak RSS %s / %s records: %.3f (target <= 1.10)." % (
            format(gen_list[-1], ","), format(gen_list[0], ","),
            med(gen_rss[gen_list[-1]]) / med(gen_rss[gen_list[0]])))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
