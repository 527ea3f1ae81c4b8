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
#include "invoice_peer.h"

#include <hpdf.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static jmp_buf failed;

static void onError(HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    (void)data;
    fprintf(stderr, "bench_haru_peer: libharu error 0x%04X, detail %u\n", (unsigned)error,
            (unsigned)detail);
    longjmp(failed, 1);
}

struct Haru
{
    HPDF_Page page;
    HPDF_Font regular, bold;
};

static void setFont(void* peer, int bold, double size)
{
    struct Haru* haru = peer;
    HPDF_Page_SetFontAndSize(haru->page, bold ? haru->bold : haru->regular, (HPDF_REAL)size);
}

static void showText(void* peer, double px, double py, const char* s, enum Align align)
{
    struct Haru* haru = peer;
    const double w = align == ALIGN_LEFT ? 0 : HPDF_Page_TextWidth(haru->page, s);
    HPDF_Page_TextOut(haru->page, (HPDF_REAL)(align == ALIGN_RIGHT ? px - w : px - w / 2),
                      (HPDF_REAL)py, s);
}

static void rule(HPDF_Page page, double pageHeight, double mmFromTop)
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
    struct Haru haru = {NULL, HPDF_GetFont(pdf, regularName, "WinAnsiEncoding"),
                        HPDF_GetFont(pdf, boldName, "WinAnsiEncoding")};
    struct Ink ink = {&haru, 0, setFont, showText};
    int pageNumber = 0;
    long n = 1;
    while (n <= records) {
        ++pageNumber;
        haru.page = HPDF_AddPage(pdf);
        HPDF_Page_SetSize(haru.page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        ink.pageHeight = HPDF_Page_GetHeight(haru.page);
        HPDF_Page_SetLineWidth(haru.page, 0);
        HPDF_Page_BeginText(haru.page);
        n = drawInvoiceTexts(&ink, pageNumber, n, records);
        HPDF_Page_EndText(haru.page);
        rule(haru.page, ink.pageHeight, 36.0);
        rule(haru.page, ink.pageHeight, 265.0);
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
