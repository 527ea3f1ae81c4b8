// SPDX-License-Identifier: MIT
#include "printing/pdfsyntax.h"

#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace colvane::pdf {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Characters that end a token by themselves (and white space).
bool isDelimiterOrSpace(char c)
{
    // NUL counts as white space in PDF, as do the five characters before it here. name() relies on
    // this set to choose what it escapes, spaceBeforeRegular() to leave out needless spaces.
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
    case ' ':
    case '\n':
    case '\r':
    case '\t':
    case '\f':
    case '\0':
        return true;
    default:
        return false;
    }
}

// A literal string of `count` bytes from `byteAt`: "(" ... ")" with (, ), \, CR and LF escaped.
template <typename ByteAt> void literal(Buffer& b, qsizetype count, ByteAt byteAt)
{
    // Room is taken once for the worst case and the rest handed back at the end. For the three
    // bytes a(b that is 8 bytes of room, 6 written with the parentheses and one backslash, and 2
    // given back.
    char* const start = b.room(count * 2 + 2); // each byte escaped at worst
    char* p = start;
    *p++ = '(';
    for (qsizetype i = 0; i < count; ++i) {
        const char c = byteAt(i);
        switch (c) {
        case '(':
        case ')':
        case '\\':
            *p++ = '\\';
            *p++ = c;
            break;
        // A bare CR inside a literal string is read as LF, so it must be escaped for the byte to
        // survive. This matters for glyph numbers, whose bytes can take any value.
        case '\r':
            *p++ = '\\';
            *p++ = 'r';
            break;
        case '\n':
            *p++ = '\\';
            *p++ = 'n';
            break;
        default:
            *p++ = c;
        }
    }
    *p++ = ')';
    b.giveBack((count * 2 + 2) - (p - start));
}

void glyphLiteral(Buffer& b, const quint32* glyphs, qsizetype count)
{
    // Each glyph becomes two bytes, the high one first: glyph 0x0141 is written as 0x01 0x41. Bits
    // above the lower 16 are dropped, so glyph numbers must fit in them.
    literal(b, count * 2, [glyphs](qsizetype i) {
        const quint32 g = glyphs[i / 2];
        return char(i % 2 ? g & 0xFF : (g >> 8) & 0xFF);
    });
}

} // namespace

// Buffer

QByteArray Buffer::take()
{
    // m_bytes is room that may be larger than what was written; m_size is the written part, so the
    // rest is cut off before the array is handed out.
    m_bytes.truncate(m_size);
    QByteArray bytes = std::move(m_bytes);
    m_bytes = QByteArray();
    m_size = 0;
    m_cleared = '\0';
    return bytes;
}

void Buffer::grow(qsizetype n)
{
    // At least doubling keeps many small appends cheap, while the first term covers one large
    // request: with 1000 bytes written, n = 10 gives 2256 and n = 5000 gives 6000.
    m_bytes.resize(std::max(m_size + n, 2 * m_size + 256));
}

Buffer& Buffer::integer(qint64 v)
{
    // The longest qint64 takes 20 characters with its sign, so 24 are enough and to_chars cannot
    // run out of room. It also ignores the locale, which PDF numbers need.
    char* p = room(24);
    const auto r = std::to_chars(p, p + 24, v);
    giveBack(24 - (r.ptr - p));
    return *this;
}

Buffer& Buffer::fixed(Fixed f)
{
    qint64 v = f.hundredths;
    // The sign is written apart because the whole part can be zero: -5 hundredths has to become
    // "-0.05", and -5 / 100 alone would give 0 without a sign.
    if (v < 0) {
        ch('-');
        v = -v;
    }
    integer(v / 100);
    const int fraction = int(v % 100);
    // Trailing zeros are left out: 1234 gives "12.34", 1250 gives "12.5" and 1200 gives "12".
    if (fraction != 0) {
        char* p = room(3);
        p[0] = '.';
        p[1] = char('0' + fraction / 10);
        if (fraction % 10)
            p[2] = char('0' + fraction % 10);
        else
            giveBack(1);
    }
    return *this;
}

Buffer& Buffer::real(double v)
{
    // Rounds to four decimals before looking at the sign, so -0.00001 becomes 0 and is written
    // "0", not "-0". 1.25 becomes 12500 and is written "1.25". The scaled value must fit a qint64.
    qint64 n = std::llround(v * 10000);
    if (n < 0) {
        ch('-');
        n = -n;
    }
    integer(n / 10000);
    const int fraction = int(n % 10000);
    if (fraction != 0) {
        const char digits[5] = {'.', char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                                char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
        int length = 5;
        // Ends before the point at the latest, since a fraction other than zero has at least one
        // digit other than zero.
        while (digits[length - 1] == '0')
            --length;
        raw(QByteArrayView(digits, length));
    }
    return *this;
}

Buffer& Buffer::hex4(quint32 v)
{
    char* p = room(4);
    // Filled from the last digit backwards, which keeps leading zeros: 0x41 gives "0041". Bits
    // above the lower 16 are lost.
    for (int i = 3; i >= 0; --i) {
        p[i] = HexDigits[v & 0xF];
        v >>= 4;
    }
    return *this;
}

Buffer& Buffer::utf16Hex(QStringView text)
{
    // Goes by UTF-16 code units, so a character outside the basic plane comes out as its two
    // surrogates, eight digits, as UTF-16BE text strings want it.
    for (const QChar c : text)
        hex4(c.unicode());
    return *this;
}

// Content

Content& Content::endLine()
{
    // One space left after the last token is replaced by the line end rather than kept in front of
    // it.
    if (m_b.last() == ' ')
        m_b.unwriteLast();
    m_b.ch('\n');
    return *this;
}

Content& Content::transform(Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f)
{
    operand(a).operand(b).operand(c).operand(d).operand(e).operand(f);
    return op("cm");
}

Content& Content::lineWidth(Fixed width)
{
    return operand(width).op("w");
}

Content& Content::dash(std::span<const Fixed> pattern, Fixed phase)
{
    m_b.ch('[');
    for (const Fixed length : pattern)
        m_b.fixed(length).ch(' ');
    // Takes back the space after the last length. With an empty pattern the last character is the
    // bracket, which must stay: "[] 0 d" is a solid line.
    if (pattern.size() != 0)
        m_b.unwriteLast();
    m_b.ch(']').ch(' ');
    return operand(phase).op("d");
}

Content& Content::strokeGray(double gray)
{
    m_b.real(gray).ch(' ');
    return op("G");
}

Content& Content::fillGray(double gray)
{
    m_b.real(gray).ch(' ');
    return op("g");
}

Content& Content::strokeRgb(double r, double g, double b)
{
    m_b.real(r).ch(' ').real(g).ch(' ').real(b).ch(' ');
    return op("RG");
}

Content& Content::fillRgb(double r, double g, double b)
{
    m_b.real(r).ch(' ').real(g).ch(' ').real(b).ch(' ');
    return op("rg");
}

Content& Content::moveTo(Fixed x, Fixed y)
{
    return operand(x).operand(y).op("m");
}

Content& Content::lineTo(Fixed x, Fixed y)
{
    return operand(x).operand(y).op("l");
}

Content& Content::rect(Fixed x, Fixed y, Fixed w, Fixed h)
{
    return operand(x).operand(y).operand(w).operand(h).op("re");
}

Content& Content::paint(QByteArrayView name)
{
    Syntax(m_b).name(name);
    m_b.ch(' ');
    return op("Do");
}

Content& Content::font(QByteArrayView name, double size)
{
    Syntax(m_b).name(name);
    m_b.ch(' ').real(size).ch(' ');
    return op("Tf");
}

Content& Content::moveText(Fixed dx, Fixed dy)
{
    return operand(dx).operand(dy).op("Td");
}

Content& Content::textMatrix(Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f)
{
    operand(a).operand(b).operand(c).operand(d).operand(e).operand(f);
    return op("Tm");
}

Content& Content::showGlyphs(const quint32* glyphs, qsizetype count)
{
    glyphLiteral(m_b, glyphs, count);
    m_b.ch(' ');
    return op("Tj");
}

Content& Content::beginGlyphArray()
{
    // Opens the operand of TJ; glyphs() and adjustment() fill it and endGlyphArray() must close it
    // before any other operator is written.
    m_b.ch('[');
    return *this;
}

Content& Content::glyphs(const quint32* glyphs, qsizetype count)
{
    glyphLiteral(m_b, glyphs, count);
    return *this;
}

Content& Content::adjustment(double thousandths)
{
    // No separator is written, so two adjustments in a row would run together into one number; a
    // glyph string has to stand between them. A positive value moves the next glyph back, against
    // the writing direction.
    m_b.real(thousandths);
    return *this;
}

Content& Content::endGlyphArray()
{
    m_b.raw("] ");
    return op("TJ");
}

Content& Content::beginMarked(QByteArrayView tag)
{
    Syntax(m_b).name(tag);
    m_b.ch(' ');
    return op("BMC");
}

Content& Content::beginMarked(QByteArrayView tag, int mcid)
{
    Syntax(m_b).name(tag).beginDict().key("MCID").integer(mcid).endDict();
    return op("BDC");
}

Content& Content::beginActualText(QByteArrayView tag, QStringView text)
{
    Syntax(m_b).name(tag).beginDict().key("ActualText");
    // FEFF is the byte order mark that tells a reader the string is UTF-16BE. The digits go
    // straight into the buffer, which both Syntax objects here write to, so the second one can
    // close the dictionary.
    m_b.raw("<FEFF").utf16Hex(text).ch('>');
    Syntax(m_b).endDict();
    return op("BDC");
}

Content& Content::beginArtifact(QByteArrayView type)
{
    // An artifact gets no MCID, so no structure element can refer to it.
    Syntax(m_b).name("Artifact").beginDict().key("Type").name(type).endDict();
    return op("BDC");
}

// Syntax

void Syntax::spaceBeforeRegular()
{
    // A space is written only where two tokens would merge: 3 after "/N" gives "/N 3", but after
    // "[" it gives "[3".
    if (!isDelimiterOrSpace(m_b.last()))
        m_b.ch(' ');
}

Syntax& Syntax::name(QByteArrayView bytes)
{
    m_b.ch('/');
    for (const char c : bytes) {
        const auto u = quint8(c);
        // Escaped bytes become # and two hex digits, so "A B" is written "/A#20B". The # itself is
        // escaped too, or a reader would take it for the start of an escape. The unsigned copy
        // matters where char is signed and bytes from 0x80 on would compare as negative.
        if (u <= 0x20 || u >= 0x7F || c == '#' || isDelimiterOrSpace(c)) {
            char* p = m_b.room(3);
            p[0] = '#';
            p[1] = HexDigits[u >> 4];
            p[2] = HexDigits[u & 0xF];
        } else {
            m_b.ch(c);
        }
    }
    return *this;
}

Syntax& Syntax::integer(qint64 v)
{
    spaceBeforeRegular();
    m_b.integer(v);
    return *this;
}

Syntax& Syntax::real(double v)
{
    spaceBeforeRegular();
    m_b.real(v);
    return *this;
}

Syntax& Syntax::boolean(bool v)
{
    spaceBeforeRegular();
    m_b.raw(v ? "true" : "false");
    return *this;
}

Syntax& Syntax::null()
{
    spaceBeforeRegular();
    m_b.raw("null");
    return *this;
}

Syntax& Syntax::ref(int object)
{
    spaceBeforeRegular();
    m_b.integer(object).raw(" 0 R");
    return *this;
}

Syntax& Syntax::string(QByteArrayView bytes)
{
    literal(m_b, bytes.size(), [bytes](qsizetype i) { return bytes[i]; });
    return *this;
}

Syntax& Syntax::hexString(QByteArrayView bytes)
{
    char* p = m_b.room(bytes.size() * 2 + 2);
    *p++ = '<';
    for (const char c : bytes) {
        *p++ = HexDigits[quint8(c) >> 4];
        *p++ = HexDigits[quint8(c) & 0xF];
    }
    *p = '>';
    return *this;
}

Syntax& Syntax::textString(QStringView text)
{
    // Printable ASCII means the same in PDFDocEncoding, so it can go out as a short literal.
    // Anything else, a tab or line end included, sends the whole text to UTF-16: "é" becomes
    // <FEFF00E9>. Empty text passes the test and gives "()".
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f;
    });
    if (!ascii) {
        m_b.raw("<FEFF").utf16Hex(text).ch('>');
        return *this;
    }
    literal(m_b, text.size(), [text](qsizetype i) { return char(text[i].unicode()); });
    return *this;
}

// File

File::File(QIODevice& out, Compress compress)
    : m_out(out), m_buffer(SendAt + 4096), m_compress(compress)
{
}

void File::send()
{
    if (m_buffer.isEmpty())
        return;
    m_out.write(m_buffer.data(), m_buffer.size());
    m_written += m_buffer.size();
    m_buffer.clear();
}

namespace {

void putVarint(QByteArray& out, quint64 v)
{
    // Seven bits a byte, lowest first, the top bit set while more follow: 300 is stored as 0xAC
    // 0x02.
    while (v >= 0x80) {
        out.append(char(0x80 | (v & 0x7F)));
        v >>= 7;
    }
    out.append(char(v));
}

quint64 takeVarint(const char*& at)
{
    quint64 v = 0;
    // There is no end check: the pointer must stand at the start of a number that putVarint()
    // wrote. It is left just after that number.
    for (int shift = 0;; shift += 7) {
        const quint8 b = quint8(*at++);
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
    }
}

} // namespace

void File::header(QByteArrayView version)
{
    // The second line is a comment of four bytes above 127, by which transfer tools recognise the
    // file as binary.
    m_buffer.raw("%PDF-").raw(version).raw("\n%\xE2\xE3\xCF\xD3\n");
}

int File::reserve()
{
    // Numbers start at 1, as object 0 is the head of the free list. A reserved number can be
    // referred to before its object is written, which lets parents and children name each other.
    return ++m_count;
}

Syntax& File::beginObject(int number)
{
    // The offset has to be taken before the object's first byte is written, since the
    // cross-reference table must point at its number.
    m_placed.append({number, offset()});
    m_buffer.integer(number).raw(" 0 obj\n");
    return m_syntax;
}

void File::endObject()
{
    m_buffer.raw("\nendobj\n");
    send();
}

Syntax& File::beginPacked(int number)
{
    // Without a compressor, packed objects are written as plain ones. beginPacked() must therefore
    // be closed by endPacked(), which makes the same choice, and not by endObject().
    if (!m_compress)
        return beginObject(number);
    m_packedNumbers.append(number);
    // The start counts from the beginning of the packed objects, as the index of an object stream
    // wants it, not from the beginning of the file.
    m_packedStarts.append(m_packed.size());
    return m_packedSyntax;
}

void File::endPacked()
{
    if (!m_compress) {
        endObject();
        return;
    }
    // Keeps neighbours apart: without it an object ending in a number and one beginning with a
    // number would read as one token.
    m_packed.ch('\n');
    if (m_packedNumbers.size() >= PackedPerStream)
        flushPacked();
}

void File::flushPacked()
{
    if (m_packedNumbers.isEmpty())
        return;
    // The object stream is a plain object of its own and goes through m_buffer, so a flush must
    // not fall between a beginObject() and its endObject().
    const int stream = reserve();
    // "number offset" pairs, then the objects: /First is where the objects begin.
    Buffer& index = m_packedIndex;
    index.clear();
    // One record per stream: its number, its object count, then the objects' numbers as
    // differences. fillEntries() reads it back in this same order, so the two must change
    // together.
    putVarint(m_packedLog, quint64(stream));
    putVarint(m_packedLog, quint64(m_packedNumbers.size()));
    for (qsizetype i = 0; i < m_packedNumbers.size(); ++i) {
        const int number = m_packedNumbers.at(i);
        index.integer(number).ch(' ').integer(m_packedStarts.at(i)).ch(' ');
        // The difference is to the number packed before, across streams too. Its sign goes into
        // the lowest bit so small steps either way stay one byte: 3 is stored as 6, -3 as 5.
        const qint64 delta = qint64(number) - m_lastPacked;
        putVarint(m_packedLog, delta < 0 ? (quint64(-delta) << 1) - 1 : quint64(delta) << 1);
        m_lastPacked = number;
    }
    // index now holds pairs and objects together, so its size less that of the objects is /First:
    // the pairs "12 0 13 40 " put it at 11.
    index.raw(m_packed.view());
    const QByteArray data = m_compress(index.view());
    beginStream(stream)
        .key("Type")
        .name("ObjStm")
        .key("N")
        .integer(m_packedNumbers.size())
        .key("First")
        .integer(index.size() - m_packed.size())
        .key("Filter")
        .name("FlateDecode");
    endStream(data);
    m_packed.clear();
    m_packedNumbers.clear();
    m_packedStarts.clear();
}

Syntax& File::beginStream(int number)
{
    return beginObject(number).beginDict();
}

void File::endStream(QByteArrayView data)
{
    // The caller may add keys between beginStream() and this call; the length comes last, when the
    // data is known, and closes the dictionary.
    m_syntax.key("Length").integer(data.size()).endDict();
    m_buffer.raw("\nstream\n");
    // The data goes past the buffer straight to the device, so the dictionary in the buffer has to
    // go out first.
    send();
    m_out.write(data.data(), data.size()); // as it is, not copied
    m_written += data.size();
    m_buffer.raw("\nendstream\nendobj\n");
    send();
}

// Fills only the rows for numbers from first to first + count - 1, though it walks all entries on
// each call. The caller must hand in zeroed rows.
void File::fillEntries(char* rows, qsizetype row, int w, qint64 first, qint64 count) const
{
    // Rows of row + 1 bytes, the entry after the predictor's byte; a row left zero is free.
    const auto put = [&](qint64 number, int type, qint64 field, int last) {
        if (number < first || number >= first + count)
            return;
        // The extra 1 skips the predictor's byte, which predictUp() sets later.
        char* e = rows + (number - first) * (row + 1) + 1;
        *e++ = char(type);
        // Highest byte first, as cross-reference streams require: the offset 0x1234 in three bytes
        // is 00 12 34.
        for (int b = w - 1; b >= 0; --b)
            *e++ = char((field >> (8 * b)) & 0xFF);
        *e++ = char((last >> 8) & 0xFF);
        *e = char(last & 0xFF);
    };
    // Object 0 is free with generation 65535, the fixed head of the free list.
    put(0, 0, 0, 0xFFFF);
    for (const Placed& p : m_placed)
        put(p.number, 1, p.offset, 0);
    const char* at = m_packedLog.constData();
    const char* end = at + m_packedLog.size();
    qint64 number = 0;
    while (at < end) {
        const qint64 stream = qint64(takeVarint(at));
        const quint64 n = takeVarint(at);
        // Each number builds on the one before, so entries outside the wanted range still have to
        // be decoded; put() drops them. The position i is the object's index within its stream.
        for (quint64 i = 0; i < n; ++i) {
            const quint64 z = takeVarint(at);
            number += (z & 1) ? -qint64((z + 1) >> 1) : qint64(z >> 1);
            put(number, 2, stream, int(i));
        }
    }
}

namespace {
// The PNG predictor "Up" in place on `count` rows of 1 + `row` bytes (the predictor's byte,
// then the entry): each row from the last one on becomes its difference to the row above,
// which is still whole; the first row's above is `above` (its entry bytes after its first).
void predictUp(char* rows, qint64 count, qsizetype row, const char* above)
{
    for (qint64 r = count - 1; r >= 0; --r) {
        char* e = rows + r * (row + 1);
        const char* up = r ? e - row - 1 : above;
        // In PNG's numbering 2 is the "Up" filter. The subtraction below wraps modulo 256, so 3
        // under 5 is stored as 254 and the reader's addition gives 3 again.
        e[0] = 2;
        for (qsizetype i = 1; i <= row; ++i)
            e[i] = char(quint8(e[i]) - quint8(up[i]));
    }
}
} // namespace

QByteArray File::streamedTable(qsizetype row, int w, qint64 count) const
{
    // The rows of a piece of numbers at a time, each pass over the entries taking those of
    // its piece; the predictor's first row of a piece takes the last entry of the piece
    // before as the row above. zlib's format at the fastest level, as the file's streams.
    const qint64 perPiece = std::max<qint64>(1, m_streamedTableFrom / (row + 1));
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    QByteArray piece;
    QByteArray above(row + 1, '\0'); // the row above the piece's first, as entered: none at 0
    bool ok = true;
    for (qint64 first = 0; ok && first < count; first += perPiece) {
        const qint64 rows = std::min(perPiece, count - first);
        // Sets the size, which can shrink for the last piece, and clears the rows of the piece
        // before, which would otherwise show up as entries of unused numbers.
        piece.fill('\0', rows * (row + 1));
        fillEntries(piece.data(), row, w, first, rows);
        // Copied before predictUp() turns the row into a difference, because the next piece has to
        // subtract the entry itself.
        const QByteArray last = piece.last(row + 1);
        predictUp(piece.data(), rows, row, above.constData());
        above = last;
        const bool end = first + rows >= count;
        z.next_in = reinterpret_cast<Bytef*>(piece.data());
        z.avail_in = uInt(piece.size());
        int status = Z_OK;
        // Runs until the piece is consumed, and after the last piece until deflate() reports the
        // end of the stream, since compressed bytes can still be held inside zlib when the input
        // is used up.
        do {
            const qsizetype had = out.size();
            out.resize(had + std::max<qsizetype>(64 * 1024, piece.size() / 8));
            z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
            z.avail_out = uInt(out.size() - had);
            status = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
            out.truncate(out.size() - qsizetype(z.avail_out));
            if (status == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
        } while (z.avail_in > 0 || (end && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    if (!ok)
        return {};
    out.squeeze();
    return out;
}

Syntax& File::beginTrailer()
{
    if (m_compress) {
        // Comes before the number and offset are taken: the flush writes one more object, which
        // needs its own entry and moves the place where the table will stand.
        flushPacked();
        const int self = reserve();
        m_xref = offset();
        // The cross-reference stream is an object as well and lists itself.
        m_placed.append({self, m_xref});
        // Entries of 1 + w + 2 bytes: the type (0 free, 1 at an offset, 2 in an object
        // stream), the offset or the stream's number, the generation or the index.
        int w = 1;
        // The table is the last object, so its offset is the largest and its width serves for all
        // offsets: 70000 is 0x11170 and needs w = 3.
        while (w < 8 && (m_xref >> (8 * w)) != 0)
            ++w;
        const qsizetype count = qsizetype(m_count) + 1;
        // The PNG predictor "Up" on rows of one entry (a type byte 2, then each byte less the
        // one above it): consecutive entries differ in few bytes, which compress to little.
        // The entries are written into the rows first, then each row from the last one on
        // becomes its difference to the row above, which is still whole.
        const qsizetype row = 3 + w;
        if (count * (row + 1) > m_streamedTableFrom) {
            m_xrefData = streamedTable(row, w, count);
        } else {
            QByteArray predicted(count * (row + 1), '\0');
            fillEntries(predicted.data(), row, w, 0, count);
            const QByteArray none(row + 1, '\0');
            predictUp(predicted.data(), count, row, none.constData());
            m_xrefData = m_compress(predicted);
        }
        beginObject(self)
            .beginDict()
            .key("Type")
            .name("XRef")
            .key("Size")
            .integer(count)
            .key("Index")
            .beginArray()
            .integer(0)
            .integer(count)
            .endArray()
            .key("W")
            .beginArray()
            .integer(1)
            .integer(w)
            .integer(2)
            .endArray()
            .key("Filter")
            .name("FlateDecode")
            .key("DecodeParms")
            .beginDict()
            .key("Columns")
            .integer(row)
            .key("Predictor")
            .integer(12)
            .endDict();
        // The dictionary is left open for the caller's own keys. endTrailer() closes it and writes
        // m_xrefData, which waits until then.
        return m_syntax;
    }
    m_xref = offset();
    m_buffer.raw("xref\n0 ").integer(m_count + 1).raw("\n0000000000 65535 f \n");
    // A number that was reserved but not written keeps -1 and becomes a free entry below. Number 1
    // stands at index 0.
    std::vector<qint64> offsets(size_t(m_count), -1);
    for (const Placed& p : std::as_const(m_placed))
        offsets[size_t(p.number - 1)] = p.offset;
    for (const qint64 at : offsets) {
        // "nnnnnnnnnn 00000 n \n": ten digits of the offset, as the table's entries have
        char* entry = m_buffer.room(20);
        qint64 digits = std::max<qint64>(0, at);
        // Filled from the last digit, with zeros in front: 1234 gives "0000001234".
        for (int d = 9; d >= 0; --d, digits /= 10)
            entry[d] = char('0' + digits % 10);
        // Ten digits and these ten characters make the 20 bytes each entry must have, as readers
        // find an entry by multiplying its number. The space before the line end is part of that
        // length.
        std::memcpy(entry + 10, at < 0 ? " 00000 f \n" : " 00000 n \n", 10);
        sendIfLarge();
    }
    m_buffer.raw("trailer\n");
    return m_syntax.beginDict().key("Size").integer(m_count + 1);
}

void File::endTrailer()
{
    if (m_compress) {
        // The length can be added only now, after the caller's keys; the stream is written by hand
        // because its data was compressed in beginTrailer().
        m_syntax.key("Length").integer(m_xrefData.size()).endDict();
        m_buffer.raw("\nstream\n").raw(m_xrefData).raw("\nendstream\nendobj\n");
        m_buffer.raw("startxref\n").integer(m_xref).raw("\n%%EOF\n");
        send();
        m_xrefData.clear();
        return;
    }
    m_syntax.endDict();
    // A reader starts from the end of the file: this offset leads it to the "xref" line noted in
    // beginTrailer().
    m_buffer.raw("\nstartxref\n").integer(m_xref).raw("\n%%EOF\n");
    send();
}

} // namespace colvane::pdf
