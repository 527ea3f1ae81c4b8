#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The ReportLab peer of bench_generation: the invoice report of the benchmark drawn with
ReportLab's canvas, its plain way (drawString and friends, line(), showPage()), with
Liberation Serif and Liberation Serif Bold embedded as TrueType subsets (reportlab's TTFont). Same texts and positions as the pages the builder produces: page number,
headings, 53 detail lines a page, head, foot, left and right texts, two rules.

Prints one line "RESULT {json}" with the seconds from the creation of the canvas to the
saved file (record texts are made inside that time, as the builder's caller makes them).
"""
import argparse
import datetime
import json
import os
import time

from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FACE_DIR = "/usr/share/fonts/truetype/liberation/"

PT_PER_FORM_MM = 72.0 / 25.0  # a form millimetre is drawn as 1/25 inch
ASCENT = 0.891                # Liberation Serif ascent per em: baseline below box top
LINES_PER_PAGE = 53
LINE_MM = 4.0
FIRST_LINE_MM = 40.0
DATE_CYCLE = 3650
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()


def date_texts():
    last = datetime.date(2026, 12, 16)
    out = []
    for i in range(DATE_CYCLE):
        d = last - datetime.timedelta(days=i)
        out.append("%02d %s %d" % (d.day, MONTHS[d.month - 1], d.year))
    return out


def draw(path, records, compress):
    page_h = A4[1]

    def x(mm):
        return mm * PT_PER_FORM_MM

    def y(mm_top, size):  # baseline of a text whose box starts mm_top below the sheet's top
        return page_h - mm_top * PT_PER_FORM_MM - ASCENT * size

    dates = date_texts()
    pdfmetrics.registerFont(TTFont("LiberationSerif", FACE_DIR + "LiberationSerif-Regular.ttf"))
    pdfmetrics.registerFont(TTFont("LiberationSerif-Bold", FACE_DIR + "LiberationSerif-Bold.ttf"))
    c = canvas.Canvas(path, pagesize=A4, pageCompression=compress)
    heading_y = y(30.0, 9)
    page_number = 0
    n = 1
    while n <= records:
        page_number += 1
        c.setLineWidth(0)
        c.setFont("LiberationSerif", 9)
        c.drawRightString(x(197.0), y(17.0, 9), "Page %4d" % page_number)
        c.setFont("LiberationSerif-Bold", 9)
        c.drawString(x(21.0), heading_y, "Invoice No")
        c.drawString(x(60.0), heading_y, "Recon Date")
        c.drawString(x(100.0), heading_y, "Status")
        c.drawString(x(140.0), heading_y, "Amount ")
        c.drawString(x(170.0), heading_y, "Hidden")
        c.line(x(20.0), page_h - x(36.0), x(198.0), page_h - x(36.0))
        c.setFont("LiberationSerif", 9)
        line_mm = FIRST_LINE_MM
        for _ in range(LINES_PER_PAGE):
            if n > records:
                break
            base = y(line_mm, 9)
            rands = 10000 + (n * 7919) % 990001
            c.drawString(x(21.0), base, "INV%07d" % n)
            c.drawString(x(60.0), base, dates[n % DATE_CYCLE])
            c.drawString(x(100.0), base, ("R{:,}.00".format(rands)).rjust(13))
            c.drawRightString(x(150.0), base, "Hidden-%03d" % (n % 1000))  # decimal stop, no point
            c.drawString(x(170.0), base, "05")
            line_mm += LINE_MM
            n += 1
        c.line(x(20.0), page_h - x(265.0), x(198.0), page_h - x(265.0))
        c.setFont("LiberationSerif", 8)
        c.drawString(x(20.0), y(267.0, 8), "BotLeft")
        c.drawRightString(x(193.0), y(267.0, 8), "BotRight")
        c.setFont("LiberationSerif", 7)
        c.drawCentredString(x(20.0 + 173.0 / 2), y(10.0, 7), "HEAD....")
        c.drawCentredString(x(20.0 + 173.0 / 2), y(272.0, 7), "FOOT....")
        c.showPage()
    c.save()
    return page_number


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, required=True)
    parser.add_argument("--compress", type=int, choices=(0, 1), default=0,
                        help="pageCompression of the canvas (0 off, 1 on)")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    start = time.perf_counter()
    pages = draw(args.out, args.records, args.compress)
    seconds = time.perf_counter() - start
    print("RESULT " + json.dumps({
        "kind": "reportlab", "records": args.records, "compress": args.compress,
        "pages": pages, "seconds": seconds, "pdfBytes": os.path.getsize(args.out)}))


if __name__ == "__main__":
    main()
