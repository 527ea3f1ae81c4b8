#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A 20,000-page report through colvane-run into one PDF, checked as a reader sees it:
qpdf --check is clean, pdfinfo counts 20,000 pages, and the text that pdftotext extracts
holds every page's texts in order (page numbers, the 53 invoice numbers of each page, head and
foot). Prints the seconds of each step. Too long for the test suite; run by hand:

  bench/generation/bigpdf.py --colvane-run build/default/tools/colvane-run [--pages 20000]
                             [--logo [--logo-pixels 2400x1600] [--logo-mm 20x12]]

--logo runs the report twice, without a logo and then with one (the default profile's
[Logo Info], Image= a generated PNG of a few MB, XPos=150, YPos=0, Width and Height from
--logo-mm), checks both PDFs the same way and compares them: bytes with and without the logo,
the embedded image objects (parsed from the cross-reference table), what pdfimages lists
(every page should draw the same object), and what the logo adds beyond one copy.
Each run has its own configuration folder (XDG_CONFIG_HOME), so no setting of this machine's
default profile takes part.
"""
import argparse
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

LOGO_NAME = "logo.png"  # relative to the run's folder: the Image value holds 32 characters


def write_png(path, width, height, seed=7):
    """An RGB PNG of a colour gradient with 2 bits of noise in every byte, so that it neither
    compresses away nor is pure noise: about two thirds of its raw pixels on disk."""
    rng = random.Random(seed)
    row_bytes = width * 3
    noise_mask = int.from_bytes(b"\x03" * row_bytes, "big")
    across = bytes(((x * 255 // max(1, width - 1)) & 0xFC) if c == 0 else
                   (((width - x) * 200 // max(1, width)) & 0xFC) if c == 1 else 0
                   for x in range(width) for c in range(3))
    across_int = int.from_bytes(across, "big")
    raw = bytearray()
    for y in range(height):
        down = (y * 255 // max(1, height - 1)) & 0xFC
        base = across_int | int.from_bytes(bytes((0, 0, down)) * width, "big")
        noisy = int.from_bytes(rng.randbytes(row_bytes), "big") & noise_mask
        raw.append(0)  # filter type None
        raw += (base | noisy).to_bytes(row_bytes, "big")

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def image_objects(pdf):
    """(object number, bytes of the whole object, stream length, width, height) of every
    image XObject, from the cross-reference table at the end of the file."""
    with open(pdf, "rb") as f:
        data = f.read()
    start = int(re.search(rb"startxref\s+(\d+)\s+%%EOF\s*$", data).group(1))
    head = re.match(rb"xref\s+0\s+(\d+)\s+", data[start:])
    count = int(head.group(1))
    table = data[start + head.end():start + head.end() + 20 * count]
    offsets = {}
    for n in range(1, count):
        entry = table[20 * n:20 * n + 20]
        if entry[17:18] == b"n":
            offsets[n] = int(entry[:10])
    ordered = sorted(offsets.items(), key=lambda item: item[1])
    found = []
    for i, (number, offset) in enumerate(ordered):
        end = ordered[i + 1][1] if i + 1 < len(ordered) else start
        body = data[offset:end]
        if re.match(rb"\d+ 0 obj\s*<<[^>]*/Subtype\s*/Image", body):
            length = int(re.search(rb"/Length (\d+)", body).group(1))
            width = int(re.search(rb"/Width (\d+)", body).group(1))
            height = int(re.search(rb"/Height (\d+)", body).group(1))
            found.append((number, len(body), length, width, height))
    return found


def drawn_images(pdf):
    """(rows of pdfimages -list, distinct object numbers, pages with an image)."""
    out = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout
    rows = [line.split() for line in out.splitlines()[2:] if line.strip()]
    return len(rows), sorted({int(r[10]) for r in rows}), len({int(r[0]) for r in rows})


def run_and_check(a, work, label, logo=None):
    """Runs the report into <work>/<label>.pdf and checks it; (ok, pdf path)."""
    records = a.pages * 53
    config = os.path.join(work, "config-" + label)
    os.makedirs(os.path.join(config, "colvane"))
    with open(os.path.join(config, "colvane", "win.ini"), "w") as f:
        if logo:
            f.write("[Logo Info]\nImage=%s\nXPos=150\nYPos=0\nWidth=%d\nHeight=%d\n"
                    % ((LOGO_NAME,) + logo))
    pdf = os.path.join(work, label + ".pdf")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", CUPS_SERVER=os.path.join(work, "none"),
               XDG_CONFIG_HOME=config)
    t = time.perf_counter()
    subprocess.run([a.colvane_run, "--pdf", pdf, "--preview", "print",
                    os.path.join(work, "script.jsonl")], cwd=work, env=env, check=True,
                   stdout=subprocess.DEVNULL)
    print("%s: colvane-run %.1f s, %d bytes (%.0f a page)" % (
        label, time.perf_counter() - t, os.path.getsize(pdf), os.path.getsize(pdf) / a.pages))
    t = time.perf_counter()
    check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    ok = check.returncode == 0 and "No syntax or stream encoding errors" in check.stdout
    print("%s: qpdf --check: %s (%.1f s)" % (
        label, "clean" if ok else check.stdout[-500:] + check.stderr[-500:],
        time.perf_counter() - t))
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    print("%s: pages: %d" % (label, pages))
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
                print("%s: page %d differs: %s" % (label, number, page[:200].replace("\n", " ")))
    print("%s: pdftotext: %d of %d pages as written (%.1f s)" % (
        label, pages - faults, pages, time.perf_counter() - t))
    return ok and pages == a.pages and faults == 0, pdf


def size_pair(text):
    w, h = text.lower().split("x")
    return int(w), int(h)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--colvane-run", required=True)
    p.add_argument("--pages", type=int, default=20000)
    p.add_argument("--logo", action="store_true", help="compare a run with a logo to one without")
    p.add_argument("--logo-pixels", type=size_pair, default=(2400, 1600))
    p.add_argument("--logo-mm", type=size_pair, default=(20, 12),
                   help="Width x Height of [Logo Info], form millimetres")
    a = p.parse_args()
    a.colvane_run = os.path.abspath(a.colvane_run)
    work = tempfile.mkdtemp(prefix="colvane-bigpdf-")
    with open(os.path.join(work, "Kovo.Ini"), "w") as f:
        f.write(peers.INI)
    peers.script(a.pages * 53, os.path.join(work, "script.jsonl"))
    ok, plain = run_and_check(a, work, "plain")
    if a.logo:
        logo_path = os.path.join(work, LOGO_NAME)
        write_png(logo_path, *a.logo_pixels)
        logo_bytes = os.path.getsize(logo_path)
        print("logo: %s, %d x %d pixels, %d bytes, drawn at %d x %d form mm" % (
            LOGO_NAME, a.logo_pixels[0], a.logo_pixels[1], logo_bytes, a.logo_mm[0],
            a.logo_mm[1]))
        logo_ok, with_logo = run_and_check(a, work, "logo", a.logo_mm)
        ok = ok and logo_ok
        without_bytes, with_bytes = os.path.getsize(plain), os.path.getsize(with_logo)
        images = image_objects(with_logo)
        image_bytes = sum(i[1] for i in images)
        rows, objects, pages_drawn = drawn_images(with_logo)
        difference = with_bytes - without_bytes
        beyond = difference - image_bytes
        print("image objects: %s" % ", ".join(
            "object %d, %d x %d pixels, %d bytes (stream %d)" % (n, w, h, size, length)
            for n, size, length, w, h in images))
        print("pdfimages -list: %d drawings on %d pages, object(s) %s" % (
            rows, pages_drawn, " ".join(map(str, objects))))
        print("bytes without the logo: %d" % without_bytes)
        print("bytes with the logo:    %d" % with_bytes)
        print("difference:             %d (the image objects %d, beyond them %d: %.1f a page)"
              % (difference, image_bytes, beyond, beyond / a.pages))
        once = len(images) >= 1 and len(objects) == 1 and pages_drawn == a.pages
        print("embedded once and drawn on every page: %s" % ("yes" if once else "NO"))
        print("with <= without + the embedded copy: %s" % ("met" if beyond <= 0 else
                                                            "not met, by %d bytes" % beyond))
        print("with <= without + the logo file (%d bytes): %s" % (
            logo_bytes, "met" if difference <= logo_bytes else "not met"))
        ok = ok and once
    subprocess.run(["rm", "-rf", work])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
