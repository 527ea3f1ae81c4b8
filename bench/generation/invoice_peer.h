/* SPDX-License-Identifier: MIT */
/* The invoice report's pages as the C peers of bench_generation draw them (haru_peer.c and
 * floor_peer.c): the same texts and positions as reportlab_peer.py, page number, headings,
 * 53 detail lines a page, head, foot, left and right texts. Each peer gives the two drawing
 * acts it does its own way (a font, a text) and draws the page's two rules itself. A header
 * of static functions: each peer is one C file. */
#ifndef BENCH_GENERATION_INVOICE_PEER_H
#define BENCH_GENERATION_INVOICE_PEER_H

#include <stdio.h>
#include <string.h>
#include <time.h>

#define PT_PER_FORM_MM (72.0 / 25.0) /* a form millimetre is drawn as 1/25 inch */
#define ASCENT 0.891                 /* Liberation Serif ascent per em */
#define LINES_PER_PAGE 53
#define LINE_MM 4.0
#define FIRST_LINE_MM 40.0
#define DATE_CYCLE 3650
#define FACE_DIR "/usr/share/fonts/truetype/liberation/"

static double x(double mm)
{
    return mm * PT_PER_FORM_MM;
}

static char dates[DATE_CYCLE][16];

static void makeDates(void)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm last = {0};
    last.tm_year = 2026 - 1900;
    last.tm_mon = 11;
    last.tm_mday = 16;
    last.tm_hour = 12;
    const time_t start = timegm(&last);
    for (int i = 0; i < DATE_CYCLE; ++i) {
        const time_t t = start - (time_t)i * 86400;
        struct tm d;
        gmtime_r(&t, &d);
        snprintf(dates[i], sizeof dates[i], "%02d %s %d", d.tm_mday, months[d.tm_mon],
                 d.tm_year + 1900);
    }
}

/* "R{:,}.00" right-justified to 13 characters. */
static void amount(char* out, size_t size, int rands)
{
    char digits[16], grouped[32];
    const int n = snprintf(digits, sizeof digits, "%d", rands);
    int g = 0;
    grouped[g++] = 'R';
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped[g++] = ',';
        grouped[g++] = digits[i];
    }
    memcpy(grouped + g, ".00", 4);
    snprintf(out, size, "%13s", grouped);
}

enum Align { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTRE };

/* A peer's drawing: `font` sets Liberation Serif (bold or not) at `size` points; `text`
 * shows `s` with its left edge, right edge or centre (`align`) at `px` and its baseline at
 * `py`, in points from the sheet's bottom-left corner, in the font set last. */
struct Ink
{
    void* peer;
    double pageHeight; /* points */
    void (*font)(void* peer, int bold, double size);
    void (*text)(void* peer, double px, double py, const char* s, enum Align align);
};

/* Baseline of a text whose box starts mmTop below the sheet's top. */
static double baseline(const struct Ink* ink, double mmTop, double size)
{
    return ink->pageHeight - mmTop * PT_PER_FORM_MM - ASCENT * size;
}

/* The texts of page `pageNumber`, with the records from `n` (from 1) up to `records`, as
 * many as a page holds; returns the record that comes next. */
static long drawInvoiceTexts(const struct Ink* ink, long pageNumber, long n, long records)
{
    char buffer[64];
    ink->font(ink->peer, 0, 9);
    snprintf(buffer, sizeof buffer, "Page %4ld", pageNumber);
    ink->text(ink->peer, x(197.0), baseline(ink, 17.0, 9), buffer, ALIGN_RIGHT);
    ink->font(ink->peer, 1, 9);
    const double headingY = baseline(ink, 30.0, 9);
    static const char* const headings[] = {"Invoice No", "Recon Date", "Status", "Amount ",
                                           "Hidden"};
    static const double headingMm[] = {21.0, 60.0, 100.0, 140.0, 170.0};
    for (int h = 0; h < 5; ++h)
        ink->text(ink->peer, x(headingMm[h]), headingY, headings[h], ALIGN_LEFT);
    ink->font(ink->peer, 0, 9);
    double lineMm = FIRST_LINE_MM;
    for (int i = 0; i < LINES_PER_PAGE && n <= records; ++i, ++n, lineMm += LINE_MM) {
        const double base = baseline(ink, lineMm, 9);
        snprintf(buffer, sizeof buffer, "INV%07ld", n);
        ink->text(ink->peer, x(21.0), base, buffer, ALIGN_LEFT);
        ink->text(ink->peer, x(60.0), base, dates[n % DATE_CYCLE], ALIGN_LEFT);
        amount(buffer, sizeof buffer, 10000 + (int)((n * 7919) % 990001));
        ink->text(ink->peer, x(100.0), base, buffer, ALIGN_LEFT);
        snprintf(buffer, sizeof buffer, "Hidden-%03ld", n % 1000);
        ink->text(ink->peer, x(150.0), base, buffer, ALIGN_RIGHT); /* decimal stop, no point */
        ink->text(ink->peer, x(170.0), base, "05", ALIGN_LEFT);
    }
    ink->font(ink->peer, 0, 8);
    ink->text(ink->peer, x(20.0), baseline(ink, 267.0, 8), "BotLeft", ALIGN_LEFT);
    ink->text(ink->peer, x(193.0), baseline(ink, 267.0, 8), "BotRight", ALIGN_RIGHT);
    ink->font(ink->peer, 0, 7);
    const double centre = x(20.0 + 173.0 / 2);
    ink->text(ink->peer, centre, baseline(ink, 10.0, 7), "HEAD....", ALIGN_CENTRE);
    ink->text(ink->peer, centre, baseline(ink, 272.0, 7), "FOOT....", ALIGN_CENTRE);
    return n;
}

#endif
