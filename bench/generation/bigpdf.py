#!/usr/bin/python3
"""A 20,000-page report through colvane-run into one PDF, checked as a reader sees it:
qpdf --check is clean, pdfinfo counts 20,000 pages, and the text that pdftotext extracts
holds every page's texts in order (page numbers, the 53 invoice numbers of each page, head and
foot). Prints the seconds of each step. Too long for the test suite; run by hand:

  bench/generation/bigpdf.py --colvane-run build/default/tools/colvane-run [--pages 20000]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--colvane-run", required=True)
    p.add_argument("--pages", type=int, default=20000)
    a = p.parse_args()
    a.colvane_run = os.path.abspath(a.colvane_run)
    records = a.pages * 53
    work = tempfile.mkdtemp(prefix="colvane-bigpdf-")
    with open(os.path.join(work, "Kovo.Ini"), "w") as f:
        f.write(peers.INI)
    script = os.path.join(work, "script.jsonl")
    peers.script(records, script)
    pdf = os.path.join(work, "big.pdf")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", CUPS_SERVER=os.path.join(work, "none"))
    t = time.perf_counter()
    subprocess.run([a.colvane_run, "--pdf", pdf, "--preview", "print", script], cwd=work,
                   env=env, check=True, stdout=subprocess.DEVNULL)
    print("colvane-run: %.1f s, %d bytes (%.0f a page)" % (
        time.perf_counter() - t, os.path.getsize(pdf), os.path.getsize(pdf) / a.pages))
    t = time.perf_counter()
    check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    ok = check.returncode == 0 and "No syntax or stream encoding errors" in check.stdout
    print("qpdf --check: %s (%.1f s)" % ("clean" if ok else check.stdout[-500:] + check.stderr[-500:],
                                         time.perf_counter() - t))
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    print("pages: %d" % pages)
    t = time.perf_counter()
    text = subprocess.run(["pdftotext", "-raw", pdf, "-"], capture_output=True, text=True).stdout
    faults = 0
    for number, page in enumerate(text.split("\f")[:pages], start=1):
        invoices = [int(m) for m in re.findall(r"INV(\d{7})", page)]
        first = (number - 1) * 53 + 1
        expected = list(range(first, min(records, first + 52) + 1))
        if ("Page %4d" % number).split()[-1] not in page.split() or invoices != expected \
                or "HEAD...." not in page or "FOOT...." not in page:
            faults += 1
            if faults <= 3:
                print("page %d differs: %s" % (number, page[:200].replace("\n", " ")))
    print("pdftotext: %d of %d pages as written (%.1f s)" % (pages - faults, pages,
                                                             time.perf_counter() - t))
    subprocess.run(["rm", "-rf", work])
    sys.exit(0 if ok and pages == a.pages and faults == 0 else 1)


if __name__ == "__main__":
    main()
