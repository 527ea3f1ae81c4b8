/* SPDX-License-Identifier: MIT */
/* The libharu peer of bench_generation: the invoice report of the benchmark written by a plain
 * C program on Debian's libhpdf (libhpdf-dev), its ordinary way (HPDF_Page_TextOut, MoveTo /
 * LineTo / Stroke, HPDF_AddPage), every stream compressed (HPDF_COMP_ALL), Liberation Serif
 * and Liberation Serif Bold embedded (HPDF_LoadTTFontFromFile with embedding on). Same texts
 * and positions as reportlab_peer.py: page number, headings, 53 detail lines a page, head,
 * foot, left and right texts, two rules.
 *
 *   bench_haru_peer --records N --out FILE
 *
 * Prints one line "RESULT {json}" with the seconds from the creation of the document to the
 * saved file (record texts are made inside that time, as the builder's caller makes them). */
#include <hpdf.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#define PT_PER_FORM_MM (72.0 / 25.0) /* a form millimetre is drawn as 1/25 inch */
#define ASCENT 0.891                 /* Liberation Serif ascent per em */
#define LINES_PER_PAGE 53
#define LINE_MM 4.0
#define FIRST_LINE_MM 40.0
#define DATE_CYCLE 3650
#define FACE_DIR "/usr/share/fonts/truetype/liberation/"

static jmp_buf failed;

static void onError(HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    (void)data;
    fprintf(stderr, "bench_haru_peer: libharu error 0x%04X, detail %u\n", (unsigned)error,
            (unsigned)detail);
    longjmp(failed, 1);
}

static double x(double mm)
{
    return mm * PT_PER_FORM_MM;
}

static double pageHeight;

/* Baseline of a text whose box starts mmTop below the sheet's top. */
static double y(double mmTop, double size)
{
    return pageHeight - mmTop * PT_PER_FORM_MM - ASCENT * size;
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
    char digits[16], grouped[24];
    const int n = snprintf(digits, sizeof digits, "%d", rands);
    int g = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped[g++] = ',';
        grouped[g++] = digits[i];
    }
    grouped[g] = 0;
    char text[32];
    snprintf(text, sizeof text, "R%s.00", grouped);
    snprintf(out, size, "%13s", text);
}

static void textAt(HPDF_Page page, double px, double py, const char* text)
{
    HPDF_Page_TextOut(page, (HPDF_REAL)px, (HPDF_REAL)py, text);
}

static void rightAt(HPDF_Page page, double px, double py, const char* text)
{
    textAt(page, px - HPDF_Page_TextWidth(page, text), py, text);
}

static void centreAt(HPDF_Page page, double px, double py, const char* text)
{
    textAt(page, px - HPDF_Page_TextWidth(page, text) / 2, py, text);
}

static void rule(HPDF_Page page, double mmFromTop)
{
    HPDF_Page_MoveTo(page, (HPDF_REAL)x(20.0), (HPDF_REAL)(pageHeight - x(mmFromTop)));
    HPDF_Page_LineTo(page, (HPDF_REAL)x(198.0), (HPDF_REAL)(pageHeight - x(mmFromTop)));
    HPDF_Page_Stroke(page);
}

static int draw(const char* path, long records)
{
    HPDF_Doc pdf = HPDF_New(onError, NULL);
    if (!pdf)
        return -1;
    if (setjmp(failed)) {
        HPDF_Free(pdf);
        return -1;
    }
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    const char* regularName =
        HPDF_LoadTTFontFromFile(pdf, FACE_DIR "LiberationSerif-Regular.ttf", HPDF_TRUE);
    const char* boldName =
        HPDF_LoadTTFontFromFile(pdf, FACE_DIR "LiberationSerif-Bold.ttf", HPDF_TRUE);
    HPDF_Font regular = HPDF_GetFont(pdf, regularName, "WinAnsiEncoding");
    HPDF_Font bold = HPDF_GetFont(pdf, boldName, "WinAnsiEncoding");
    int pageNumber = 0;
    long n = 1;
    char buffer[64];
    while (n <= records) {
        ++pageNumber;
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        pageHeight = HPDF_Page_GetHeight(page);
        const double headingY = y(30.0, 9);
        HPDF_Page_SetLineWidth(page, 0);
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, regular, 9);
        snprintf(buffer, sizeof buffer, "Page %4d", pageNumber);
        rightAt(page, x(197.0), y(17.0, 9), buffer);
        HPDF_Page_SetFontAndSize(page, bold, 9);
        textAt(page, x(21.0), headingY, "Invoice No");
        textAt(page, x(60.0), headingY, "Recon Date");
        textAt(page, x(100.0), headingY, "Status");
        textAt(page, x(140.0), headingY, "Amount ");
        textAt(page, x(170.0), headingY, "Hidden");
        HPDF_Page_SetFontAndSize(page, regular, 9);
        double lineMm = FIRST_LINE_MM;
        for (int i = 0; i < LINES_PER_PAGE && n <= records; ++i, ++n, lineMm += LINE_MM) {
            const double base = y(lineMm, 9);
            const int rands = 10000 + (int)((n * 7919) % 990001);
            snprintf(buffer, sizeof buffer, "INV%07ld", n);
            textAt(page, x(21.0), base, buffer);
            textAt(page, x(60.0), base, dates[n % DATE_CYCLE]);
            amount(buffer, sizeof buffer, rands);
            textAt(page, x(100.0), base, buffer);
            snprintf(buffer, sizeof buffer, "Hidden-%03ld", n % 1000);
            rightAt(page, x(150.0), base, buffer); /* decimal stop, no point */
            textAt(page, x(170.0), base, "05");
        }
        HPDF_Page_SetFontAndSize(page, regular, 8);
        textAt(page, x(20.0), y(267.0, 8), "BotLeft");
        rightAt(page, x(193.0), y(267.0, 8), "BotRight");
        HPDF_Page_SetFontAndSize(page, regular, 7);
        centreAt(page, x(20.0 + 173.0 / 2), y(10.0, 7), "HEAD....");
        centreAt(page, x(20.0 + 173.0 / 2), y(272.0, 7), "FOOT....");
        HPDF_Page_EndText(page);
        rule(page, 36.0);
        rule(page, 265.0);
    }
    HPDF_SaveToFile(pdf, path);
    HPDF_Free(pdf);
    return pageNumber;
}

int main(int argc, char** argv)
{
    long records = -1;
    const char* out = NULL;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--records") == 0)
            records = atol(argv[i + 1]);
        else if (strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
    }
    if (records < 0 || !out) {
        fprintf(stderr, "usage: bench_haru_peer --records N --out FILE\n");
        return 2;
    }
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    makeDates();
    const int pages = draw(out, records);
    clock_gettime(CLOCK_MONOTONIC, &b);
    if (pages < 0)
        return 1;
    struct stat st;
    const long long bytes = stat(out, &st) == 0 ? (long long)st.st_size : 0;
    printf("RESULT {\"kind\": \"haru\", \"records\": %ld, \"pages\": %d, \"seconds\": %.6f, "
           "\"pdfBytes\": %lld}\n",
           records, pages, (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, bytes);
    return 0;
}
