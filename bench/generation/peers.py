#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Whole processes, side by side: the benchmark's invoice report (the INI demo's five
columns, 53 lines a page) from the first call to the finished PDF on disk, by

  colvane      colvane-run (script in, PDF out), every core, and pinned to one core with
               COLVANE_PDF_THREADS=1
  colvane-old  another colvane-run build given with --old (e.g. the QPdfWriter + join path)
  fpdf         PHP FPDF (php-cli, php-fpdf), Liberation Serif and Bold embedded, one core
  reportlab    ReportLab (python3-reportlab), standard Times fonts, compression on, one core

Rounds are interleaved; the table gives medians of wall seconds, pages, bytes per page and the
ratios that the targets name. Machine cores are read from /proc/cpuinfo at run time.

  bench/generation/peers.py --colvane-run build/default/tools/colvane-run \
      [--old OTHER/colvane-run] [--records 10000,100000] [--rounds 3]
"""
import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INI = """[Browse the *** File]
Rep0=1   Invoice No
Rep1=40  Recon Date
Rep2=80  Status
Rep3=120 Amount Format:Decimal
Rep4=150 Hidden
V_L=BotLeft
V_R=BotRight
V_H=HEAD....
V_F=FOOT....
"""
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()


def script(records, path):
    last = datetime.date(2026, 12, 16)
    dates = []
    for i in range(3650):
        d = last - datetime.timedelta(days=i)
        dates.append("%02d %s %d" % (d.day, MONTHS[d.month - 1], d.year))
    with open(path, "w") as f:
        f.write('[".Open","Browse the *** File","0"]\n[".Ini",".\\\\Kovo.Ini"]\n')
        for n in range(1, records + 1):
            rands = 10000 + (n * 7919) % 990001
            f.write('[".Fld","INV%07d","1"]\n[".Fld","%s","2"]\n[".Fld","%s","3"]\n'
                    '[".Fld","Hidden-%03d","4"]\n[".Print"]\n'
                    % (n, dates[n % 3650], ("R{:,}.00".format(rands)).rjust(13), n % 1000))
        f.write('[".Preview"]\n[".Flush"]\n[".Close"]\n')


def cores():
    with open("/proc/cpuinfo") as f:
        info = f.read()
    n = info.count("processor\t:")
    model = next((l.split(":", 1)[1].strip() for l in info.splitlines()
                  if l.startswith("model name")), "?")
    return n, model


def pages_of(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def timed(cmd, cwd, env=None):
    start = time.perf_counter()
    r = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr[-2000:]))
    return seconds


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--colvane-run", required=True)
    p.add_argument("--old")
    p.add_argument("--records", default="10000,100000")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--core", default="2", help="the core that one-core runs are pinned to")
    a = p.parse_args()
    a.colvane_run = os.path.abspath(a.colvane_run)
    a.old = os.path.abspath(a.old) if a.old else None
    for tool in ("php", "taskset", "pdfinfo"):
        if not shutil.which(tool):
            sys.exit("%s is missing: run bench/setup.sh" % tool)
    work = tempfile.mkdtemp(prefix="colvane-peers-")
    fonts = os.path.join(work, "fonts")
    os.mkdir(fonts)
    # FPDF's font definitions are made on its first run, outside the timed rounds.
    subprocess.run(["php", os.path.join(HERE, "fpdf_peer.php"), "--records", "1", "--out",
                    os.path.join(work, "warm.pdf"), "--fonts", fonts], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "Kovo.Ini"), "w") as f:
        f.write(INI)
    base_env = dict(os.environ, QT_QPA_PLATFORM="offscreen", CUPS_SERVER=os.path.join(work, "none"))
    one = ["taskset", "-c", a.core]

    def colvane(binary, pinned):
        def run(records, pdf):
            env = dict(base_env)
            cmd = [binary, "--pdf", pdf, "--preview", "print", "--now", "2026-12-17 09:05:07",
                   os.path.join(work, "script-%d.jsonl" % records)]
            if pinned:
                env["COLVANE_PDF_THREADS"] = "1"
                cmd = one + cmd
            return timed(cmd, work, env)
        return run

    def fpdf(records, pdf):
        return timed(one + ["php", os.path.join(HERE, "fpdf_peer.php"), "--records", str(records),
                            "--out", pdf, "--fonts", fonts], work)

    def reportlab(records, pdf):
        return timed(one + ["/usr/bin/python3", os.path.join(HERE, "reportlab_peer.py"),
                            "--records", str(records), "--compress", "1", "--out", pdf], work)

    peers = [("colvane, all cores", colvane(a.colvane_run, False)),
             ("colvane, one core", colvane(a.colvane_run, True))]
    if a.old:
        peers += [("colvane-old, all cores", colvane(a.old, False)),
                  ("colvane-old, one core", colvane(a.old, True))]
    peers += [("fpdf, one core", fpdf), ("reportlab, one core", reportlab)]

    sizes = [int(s) for s in a.records.split(",")]
    for records in sizes:
        script(records, os.path.join(work, "script-%d.jsonl" % records))
    results = {}
    for rnd in range(a.rounds):
        for records in sizes:
            for name, run in peers:
                pdf = os.path.join(work, "out.pdf")
                if os.path.exists(pdf):
                    os.remove(pdf)
                s = run(records, pdf)
                r = results.setdefault((name, records), {"s": [], "pages": 0, "bytes": 0})
                r["s"].append(s)
                r["pages"] = pages_of(pdf)
                r["bytes"] = os.path.getsize(pdf)
                print("round %d %s %d: %.3f s" % (rnd + 1, name, records, s), file=sys.stderr)
    n, model = cores()
    load = open("/proc/loadavg").read().split()[:3]
    print("Machine: %d cores (/proc/cpuinfo), %s; load average at the end %s" %
          (n, model, " ".join(load)))
    print()
    print("| records (pages) | peer | median s | pages/s | bytes/page |")
    print("|---|---|---:|---:|---:|")
    med = {}
    for records in sizes:
        for name, _ in peers:
            r = results[(name, records)]
            m = statistics.median(r["s"])
            med[(name, records)] = m
            print("| %s (%s) | %s | %.3f | %.0f | %.0f |" % (
                "{:,}".format(records), "{:,}".format(r["pages"]), name, m, r["pages"] / m,
                r["bytes"] / max(1, r["pages"])))
    print()
    for records in sizes:
        f = med[("fpdf, one core", records)]
        rl = med[("reportlab, one core", records)]
        c1 = med[("colvane, one core", records)]
        ca = med[("colvane, all cores", records)]
        print("%s records: FPDF / Colvane one core %.2f (target 2), FPDF / Colvane all cores "
              "%.2f (target 5), ReportLab / Colvane one core %.2f (target 10), all / one core %.2f"
              % ("{:,}".format(records), f / c1, f / ca, rl / c1, c1 / ca))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
