#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a logo costs a run: the same short report through colvane-run into a PDF, without a
logo and with one ([Logo Info] of the default profile), the median wall time of each, and the
difference. Logos: a photo-like 2000 x 1340 PNG of about 5 MB (bigpdf.py's generator) and an
8000 x 8000 PNG of a few hundred KB, each drawn at --logo-mm. Run by hand:

  bench/generation/logocost.py --colvane-run build/default/tools/colvane-run [--runs 5]
                               [--pages 1] [--logo-mm 20x12]
"""
import argparse
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bigpdf import size_pair, write_png  # noqa: E402


def write_flat_png(path, width, height):
    """A PNG of two colours in large squares: big in pixels, small on disk."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = []
    for band in range(2):
        row = bytearray([0])
        for x in range(width):
            row += b"\xc8\x1e\x1e" if ((x // 500) + band) % 2 else b"\xff\xff\xff"
        rows.append(bytes(row))
    raw = b"".join(rows[(y // 500) % 2] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def median_run(a, work, label, logo):
    config = os.path.join(work, "config-" + label)
    os.makedirs(os.path.join(config, "colvane"), exist_ok=True)
    with open(os.path.join(config, "colvane", "win.ini"), "w") as f:
        if logo:
            f.write("[Logo Info]\nImage=%s\nXPos=150\nYPos=0\nWidth=%d\nHeight=%d\n"
                    % ((logo,) + a.logo_mm))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", CUPS_SERVER=os.path.join(work, "none"),
               XDG_CONFIG_HOME=config)
    times = []
    for _ in range(a.runs):
        t = time.perf_counter()
        subprocess.run([a.colvane_run, "--pdf", os.path.join(work, label + ".pdf"),
                        "--preview", "print", os.path.join(work, "script.jsonl")],
                       cwd=work, env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--colvane-run", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--pages", type=int, default=1)
    p.add_argument("--logo-mm", type=size_pair, default=(20, 12))
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "script.jsonl"), "w") as f:
            f.write('[".Open","Logo"]\n[".XPos","1","1"]\n[".Head","Row","1"]\n')
            for n in range(a.pages * 53):
                f.write('[".Fld","Row %d","1"]\n[".Print"]\n' % n)
            f.write('[".Preview"]\n[".Flush"]\n[".Close"]\n')
        write_png(os.path.join(work, "photo.png"), 2000, 1340)
        write_flat_png(os.path.join(work, "huge.png"), 8000, 8000)
        base = median_run(a, work, "none", None)
        print("| logo | file | drawn at | run without | run with | difference |")
        print("|---|---|---|---|---|---|")
        for name, pixels in (("photo.png", "2000 x 1340"), ("huge.png", "8000 x 8000")):
            with_logo = median_run(a, work, name, name)
            print("| %s | %d KB | %d x %d mm | %.3f s | %.3f s | %+.3f s |" % (
                pixels, os.path.getsize(os.path.join(work, name)) // 1024, a.logo_mm[0],
                a.logo_mm[1], base, with_logo, with_logo - base))


if __name__ == "__main__":
    main()
