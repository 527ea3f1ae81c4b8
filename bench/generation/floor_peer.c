/* SPDX-License-Identifier: MIT */
/* The single-pass floor of bench_generation: the invoice report's pages written by a bare C
 * program in one pass, with nothing a report builder needs beyond the bytes: each page's
 * content stream formatted by hand into one reused buffer, compressed with libdeflate at the
 * flush's page level (1), and written with its page object; one cross-reference table at the
 * end. Same texts and positions as reportlab_peer.py. Liberation Serif and Liberation Serif
 * Bold are embedded whole (FontFile2, compressed once, level 1) as simple TrueType fonts in
 * WinAnsi encoding; their advance widths come from FreeType, read once. What it costs a page
 * is the least any writer of these pages pays: the floor the builder is measured against.
 *
 *   bench_floor_peer --records N --out FILE
 *
 * Prints one line "RESULT {json}" with the seconds from the start to the closed file. */
#include "invoice_peer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

/* The height of A4 in points, 297 / 25.4 * 72. PDF's y axis points up, so a distance from the top
   edge is subtracted from this. */
#define PAGE_H 841.8898
/* A content stream and a page object; sizes the offsets table in main. */
#define MAX_OBJECTS_PER_PAGE 2

struct Face
{
    const char* file;
    const char* name;
    int widths[256]; /* thousandths of an em, WinAnsi codes 32..126 */
};

/* The index is the face number used throughout: 0 becomes /F1 (object 3) and 1 becomes /F2 (object
   6), so the order here must match the page resources. */
static struct Face faces[2] = {{FACE_DIR "LiberationSerif-Regular.ttf", "LiberationSerif", {0}},
                               {FACE_DIR "LiberationSerif-Bold.ttf", "LiberationSerif-Bold", {0}}};

static FILE* out;
/* Bytes written so far, which is the file position of the next byte. It stays right because all
   output to the file goes through put. */
static long offset;
static long* offsets;
/* The next free object number. After the last page it is one above the highest number used, which
   is the size the cross-reference table and trailer need, entry 0 included. */
static long objectCount;
static struct libdeflate_compressor* pageCompressor;

static void fail(const char* why)
{
    fprintf(stderr, "bench_floor_peer: %s\n", why);
    exit(1);
}

static void put(const void* data, size_t n)
{
    if (fwrite(data, 1, n, out) != n)
        fail("write failed");
    offset += (long)n;
}

/* Both values are passed every time; a format with fewer conversions ignores the rest. The
   finished text must fit in 160 bytes, because its length is handed to put unchecked. */
static void putf(const char* format, long a, long b)
{
    char text[160];
    const int n = snprintf(text, sizeof text, format, a, b);
    put(text, (size_t)n);
}

/* Notes the position before writing the header, since a cross-reference entry must point at the
   object's number. The caller writes the body and endobj. */
static void beginObject(long number)
{
    offsets[number] = offset;
    putf("%ld 0 obj\n", number, 0);
}

/* A growing byte buffer, reused from page to page. */
struct Buffer
{
    char* data;
    size_t size, capacity;
};

static void reserve(struct Buffer* b, size_t more)
{
    if (b->size + more <= b->capacity)
        return;
    /* Grows to twice the need, so that many small appends cause few reallocations: 100 bytes held
       and 20 more wanted give a capacity of 240. The data may move, so keep no pointer into it
       across an append. */
    b->capacity = (b->size + more) * 2;
    b->data = realloc(b->data, b->capacity);
    if (!b->data)
        fail("out of memory");
}

/* Appends without a terminating zero; the content is known by size alone. */
static void raw(struct Buffer* b, const char* text, size_t n)
{
    reserve(b, n);
    memcpy(b->data + b->size, text, n);
    b->size += n;
}

static void text(struct Buffer* b, const char* s)
{
    raw(b, s, strlen(s));
}

/* A number with two decimals at most, trailing zeros dropped (hundredths in, e.g. -1234). */
static void hundredths(struct Buffer* b, long v)
{
    char digits[32];
    int n = 0;
    const int negative = v < 0;
    unsigned long u = negative ? (unsigned long)-v : (unsigned long)v;
    const unsigned long whole = u / 100, frac = u % 100;
    if (negative)
        digits[n++] = '-';
    char rev[24];
    int r = 0;
    unsigned long w = whole;
    /* Digits come out lowest first and are turned round below. The do loop runs at least once, so
       a whole part of 0 still prints: 5 becomes "0.05", while 1250 becomes "12.5" and 300 becomes
       "3". */
    do {
        rev[r++] = (char)('0' + w % 10);
        w /= 10;
    } while (w);
    while (r)
        digits[n++] = rev[--r];
    if (frac) {
        digits[n++] = '.';
        digits[n++] = (char)('0' + frac / 10);
        if (frac % 10)
            digits[n++] = (char)('0' + frac % 10);
    }
    raw(b, digits, (size_t)n);
}

/* Rounds to the nearest hundredth, halves away from zero. The cast cuts towards zero, hence the
   signed half: -1.237 becomes -124.2 and then -124. */
static long hundredthsOf(double v)
{
    return (long)(v * 100.0 + (v < 0 ? -0.5 : 0.5));
}

/* Sums the advances and scales them: 2500 thousandths at size 10 are 25 points. The face must be 0
   or 1, so a font has to be set before text that is not left aligned. Reading bytes as unsigned
   keeps the index from going negative. */
static double width(int face, const char* s, double size)
{
    long w = 0;
    for (const unsigned char* p = (const unsigned char*)s; *p; ++p)
        w += faces[face].widths[*p];
    return (double)w * size / 1000.0;
}

/* The state of the page being written: its content stream, the start of the last text line in
   hundredths of a point, and the face and size last selected in that stream. */
struct Page
{
    struct Buffer content;
    long lineX, lineY;
    int face;
    double size;
};

static void setFont(void* peer, int face, double size)
{
    struct Page* p = peer;
    /* Repeating the current font would only add bytes. The -1 values main sets for each page force
       a selection there, because a font chosen in one page's stream does not carry over to the
       next. */
    if (p->face == face && p->size == size)
        return;
    text(&p->content, face ? "/F2 " : "/F1 ");
    hundredths(&p->content, hundredthsOf(size));
    text(&p->content, " Tf\n");
    p->face = face;
    p->size = size;
}

static void show(void* peer, double px, double py, const char* s, enum Align align)
{
    struct Page* p = peer;
    const double w = align == ALIGN_LEFT ? 0 : width(p->face, s, p->size);
    /* Left-aligned text has w = 0, so the centring formula leaves px unchanged for it. */
    const long hx = hundredthsOf(align == ALIGN_RIGHT ? px - w : px - w / 2), hy = hundredthsOf(py);
    /* Td moves relative to the start of the previous line, so the difference is written: from 5669
       to 6000 gives "3.31". Subtracting positions that are already rounded keeps rounding errors
       from adding up down the page. */
    hundredths(&p->content, hx - p->lineX);
    raw(&p->content, " ", 1);
    hundredths(&p->content, hy - p->lineY);
    text(&p->content, " Td (");
    text(&p->content, s);
    text(&p->content, ") Tj\n");
    p->lineX = hx;
    p->lineY = hy;
}

static void readWidths(void)
{
    FT_Library library;
    if (FT_Init_FreeType(&library))
        fail("FreeType did not start");
    for (int f = 0; f < 2; ++f) {
        FT_Face face;
        if (FT_New_Face(library, faces[f].file, 0, &face))
            fail("a Liberation Serif face is missing (fonts-liberation)");
        for (int c = 32; c < 127; ++c) {
            /* Without scaling the advance is in font units, converted below to thousandths of an
               em: 1024 in a face of 2048 units gives 500. */
            FT_Load_Char(face, (FT_ULong)c, FT_LOAD_NO_SCALE);
            faces[f].widths[c] =
                (int)(face->glyph->metrics.horiAdvance * 1000 / face->units_per_EM);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

/* Objects 3.. 8: for each face a font, its descriptor and its file. */
static void writeFonts(void)
{
    for (int f = 0; f < 2; ++f) {
        FILE* in = fopen(faces[f].file, "rb");
        if (!in)
            fail("a Liberation Serif face is missing (fonts-liberation)");
        fseek(in, 0, SEEK_END);
        const long size = ftell(in);
        fseek(in, 0, SEEK_SET);
        char* data = malloc((size_t)size);
        if (!data || fread(data, 1, (size_t)size, in) != (size_t)size)
            fail("cannot read a face");
        fclose(in);
        /* The worst-case size, so the compressed face is certain to fit. */
        const size_t bound = libdeflate_zlib_compress_bound(pageCompressor, (size_t)size);
        char* packed = malloc(bound);
        const size_t n =
            libdeflate_zlib_compress(pageCompressor, data, (size_t)size, packed, bound);
        /* Face 0 takes objects 3, 4 and 5, face 1 takes 6, 7 and 8. The pages refer to 3 and 6 by
           fixed number. */
        const long base = 3 + f * 3;
        beginObject(base);
        char head[300];
        const int h = snprintf(head, sizeof head,
                               "<</Type/Font/Subtype/TrueType/BaseFont/%s/FirstChar 32/LastChar "
                               "126/Encoding/WinAnsiEncoding/FontDescriptor %ld 0 R/Widths[",
                               faces[f].name, base + 1);
        put(head, (size_t)h);
        free(data);
        char widths[1024];
        int w = 0;
        /* One width for each code from FirstChar to LastChar, 95 in all; a reader finds a code's
           width by its distance from 32. */
        for (int c = 32; c < 127; ++c)
            w += snprintf(widths + w, sizeof widths - (size_t)w, c > 32 ? " %d" : "%d",
                          faces[f].widths[c]);
        put(widths, (size_t)w);
        put("]>>\nendobj\n", 11);
        beginObject(base + 1);
        char descriptor[400];
        const int d = snprintf(descriptor, sizeof descriptor,
                               "<</Type/FontDescriptor/FontName/%s/Flags 34/FontBBox[-569 -216 "
                               "2000 891]/ItalicAngle 0/Ascent 891/Descent -216/CapHeight 662"
                               "/StemV 80/FontFile2 %ld 0 R>>\nendobj\n",
                               faces[f].name, base + 2);
        put(descriptor, (size_t)d);
        beginObject(base + 2);
        /* Length counts the compressed bytes, without the line break before endstream; Length1 is
           the size of the font once unpacked. */
        putf("<</Length %ld/Length1 %ld/Filter/FlateDecode>>\nstream\n", (long)n, size);
        put(packed, n);
        put("\nendstream\nendobj\n", 18);
        free(packed);
    }
}

int main(int argc, char** argv)
{
    long records = -1;
    const char* path = NULL;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--records") == 0)
            records = atol(argv[i + 1]);
        else if (strcmp(argv[i], "--out") == 0)
            path = argv[i + 1];
    }
    if (records < 0 || !path) {
        fprintf(stderr, "usage: bench_floor_peer --records N --out FILE\n");
        return 2;
    }
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    out = fopen(path, "wb");
    if (!out)
        fail("cannot create the output file");
    setvbuf(out, NULL, _IOFBF, 256 * 1024);
    /* Rounds up, so a partly filled last page counts: at 53 lines a page, 54 records need 2 pages
       and 0 records need none. */
    const long pageCount = (records + LINES_PER_PAGE - 1) / LINES_PER_PAGE;
    /* Objects 1 and 2 are the catalog and the page tree, 3 to 8 the fonts. */
    const long firstPage = 9;
    offsets = calloc((size_t)(firstPage + pageCount * MAX_OBJECTS_PER_PAGE + 1), sizeof *offsets);
    pageCompressor = libdeflate_alloc_compressor(1);
    if (!offsets || !pageCompressor)
        fail("out of memory");
    makeDates();
    /* Must come before writeFonts, which prints these widths, and before any text is aligned with
       them. */
    readWidths();
    put("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", 15);
    beginObject(1);
    put("<</Type/Catalog/Pages 2 0 R>>\nendobj\n", 37);
    writeFonts();

    struct Page p = {{NULL, 0, 0}, 0, 0, -1, -1};
    struct Buffer packed = {NULL, 0, 0};
    struct Ink ink = {&p, PAGE_H, setFont, show};
    long n = 1;
    objectCount = firstPage;
    for (long page = 1; page <= pageCount; ++page) {
        /* Drops the content but keeps the memory for this page. The text position restarts at 0
           because BT resets it. */
        p.content.size = 0;
        p.lineX = p.lineY = 0;
        p.face = -1;
        p.size = -1;
        /* Both rules are stroked before BT, as paths may not be drawn inside a text object. Width
           0 asks for the thinnest line the device can draw. */
        text(&p.content, "0 w\n");
        hundredths(&p.content, hundredthsOf(x(20.0)));
        text(&p.content, " ");
        hundredths(&p.content, hundredthsOf(PAGE_H - x(36.0)));
        text(&p.content, " m ");
        hundredths(&p.content, hundredthsOf(x(198.0)));
        text(&p.content, " ");
        hundredths(&p.content, hundredthsOf(PAGE_H - x(36.0)));
        text(&p.content, " l S\n");
        hundredths(&p.content, hundredthsOf(x(20.0)));
        text(&p.content, " ");
        hundredths(&p.content, hundredthsOf(PAGE_H - x(265.0)));
        text(&p.content, " m ");
        hundredths(&p.content, hundredthsOf(x(198.0)));
        text(&p.content, " ");
        hundredths(&p.content, hundredthsOf(PAGE_H - x(265.0)));
        text(&p.content, " l S\nBT\n");
        /* Returns the record the next page starts with, so n carries over from page to page. */
        n = drawInvoiceTexts(&ink, page, n, records);
        text(&p.content, "ET\n");

        /* Cleared before reserve, which adds the size to the request; otherwise the previous
           page's bytes would be counted too. */
        packed.size = 0;
        reserve(&packed, libdeflate_zlib_compress_bound(pageCompressor, p.content.size));
        packed.size = libdeflate_zlib_compress(pageCompressor, p.content.data, p.content.size,
                                               packed.data, packed.capacity);
        /* Numbers are handed out in pairs, contents first: 9 and 10 for page 1, 11 and 12 for page
           2. The Kids list below relies on this. */
        const long contents = objectCount++, pageObject = objectCount++;
        beginObject(contents);
        putf("<</Length %ld/Filter/FlateDecode>>\nstream\n", (long)packed.size, 0);
        put(packed.data, packed.size);
        put("\nendstream\nendobj\n", 18);
        beginObject(pageObject);
        putf("<</Type/Page/Parent 2 0 R/MediaBox[0 0 595.28 841.89]/Resources<</Font<</F1 3 0 "
             "R/F2 6 0 R>>>>/Contents %ld 0 R>>\nendobj\n",
             contents, 0);
    }
    /* The page tree comes after the pages although its number is 2; objects are found through
       their offsets, so file order does not matter. */
    beginObject(2);
    putf("<</Type/Pages/Count %ld/Kids[", pageCount, 0);
    for (long page = 0; page < pageCount; ++page)
        putf(page ? " %ld 0 R" : "%ld 0 R", firstPage + page * 2 + 1, 0);
    put("]>>\nendobj\n", 11);
    /* Taken before the table is written, because startxref must give the position of the word
       xref. */
    const long xref = offset;
    putf("xref\n0 %ld\n0000000000 65535 f \n", objectCount, 0);
    for (long i = 1; i < objectCount; ++i) {
        char entry[24];
        /* Each entry must be exactly 20 bytes, since readers compute where an entry lies: ten
           digits, five digits, the letter, two spaces between them, and a space and newline at the
           end. */
        snprintf(entry, sizeof entry, "%010ld 00000 n \n", offsets[i]);
        put(entry, 20);
    }
    putf("trailer\n<</Size %ld/Root 1 0 R>>\nstartxref\n%ld\n", objectCount, xref);
    put("%EOF\n", 5);
    /* Flushes what is still buffered, so a late write error shows up here. It also precedes the
       second clock reading and stat, so both cover the complete file. */
    if (fclose(out) != 0)
        fail("write failed");
    clock_gettime(CLOCK_MONOTONIC, &b);
    struct stat st;
    const long long bytes = stat(path, &st) == 0 ? (long long)st.st_size : 0;
    /* The nanosecond difference may be negative and the sum still holds: from 1.9 s to 3.1 s is 2
       - 0.8 = 1.2. */
    printf("RESULT {\"kind\": \"floor\", \"records\": %ld, \"pages\": %ld, \"seconds\": %.6f, "
           "\"pdfBytes\": %lld}\n",
           records, pageCount, (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9,
           bytes);
    return 0;
}
