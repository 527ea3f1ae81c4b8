// SPDX-License-Identifier: MIT
#pragma once
// PDF syntax, typed: a buffer that grows ahead of its writes, a content stream with one
// method per operator, objects with one method per kind, and the file around them (indirect
// objects, streams, the cross-reference table, the trailer). Each object reaches the device
// when it ends, so a failed write shows on the device object by object. Every byte of PDF the
// writer makes goes through these classes; tests/printing/tst_pdfwriter.cpp checks them byte for
// byte.
//
// Marked content (BMC, BDC with an MCID or properties, EMC), further dictionaries of the
// catalog (a structure tree, metadata streams, output intents, embedded files) and further
// trailer entries (/ID) are written with the same methods.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <span>

class QIODevice;

namespace colvane::pdf {

// A number of hundredths (two decimals), the precision of page coordinates.
struct Fixed
{
    qint64 hundredths = 0;
    static Fixed of(double v) { return {std::llround(v * 100)}; }
    friend Fixed operator-(Fixed a, Fixed b) { return {a.hundredths - b.hundredths}; }
    friend bool operator==(Fixed, Fixed) = default;
};

// Bytes written in place: each write goes straight into the array's memory, which grows
// ahead of it. clear() keeps the memory, so one buffer serves many pages or objects.
class Buffer
{
public:
    Buffer() = default;
    explicit Buffer(qsizetype reserve) { m_bytes.resize(reserve); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    const char* data() const { return m_bytes.constData(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return QByteArrayView(m_bytes.constData(), m_size); }
    // The last byte written, also when clear() sent it away.
    char last() const { return m_size ? m_bytes.constData()[m_size - 1] : m_cleared; }
    void clear()
    {
        m_cleared = last();
        m_size = 0;
    }
    // What was written, moved out; the buffer goes on empty and without memory.
    QByteArray take();

    Buffer& raw(QByteArrayView s)
    {
        if (!s.isEmpty())
            std::memcpy(room(s.size()), s.data(), size_t(s.size()));
        return *this;
    }
    Buffer& ch(char c)
    {
        *room(1) = c;
        return *this;
    }
    Buffer& integer(qint64 v);
    // The shortest decimal of a number of hundredths ("12", "12.5", "-0.07").
    Buffer& fixed(Fixed v);
    // A number with up to four decimals, the shortest decimal of it.
    Buffer& real(double v);
    // Four capital hexadecimal digits of the low 16 bits.
    Buffer& hex4(quint32 v);
    // UTF-16 code units of `text` as hexadecimal digits, four each.
    Buffer& utf16Hex(QStringView text);
    // Drops the last byte (the separator an operator wrote before the line ends).
    void unwriteLast()
    {
        if (m_size)
            --m_size;
    }
    // Room for `n` more bytes at the end, counted as written.
    char* room(qsizetype n)
    {
        if (m_size + n > m_bytes.size())
            grow(n);
        char* p = m_bytes.data() + m_size;
        m_size += n;
        return p;
    }
    // Gives back `n` bytes of the last room() that were not written.
    void giveBack(qsizetype n) { m_size -= n; }

private:
    void grow(qsizetype n);
    QByteArray m_bytes; // its size is the capacity
    qsizetype m_size = 0;
    char m_cleared = '\0';
};

// A content stream: each operator method writes its operands and its name followed by one
// space; endLine() turns that space into the end of the line. Numbers of page coordinates
// are Fixed; sizes of fonts and colours have four decimals.
class Content
{
public:
    explicit Content(Buffer& buffer) : m_b(buffer) {}
    Buffer& buffer() { return m_b; }
    Content& endLine();

    // Graphics state.
    Content& save() { return op("q"); }                                       // q
    Content& restore() { return op("Q"); }                                    // Q
    Content& transform(Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f); // cm
    Content& lineWidth(Fixed width);                                          // w
    // The dash pattern of strokes: lengths on and off in turn, from `phase` into it; an empty
    // pattern is a solid line.
    Content& dash(std::span<const Fixed> pattern, Fixed phase); // [..] n d
    Content& dash(std::initializer_list<Fixed> pattern, Fixed phase)
    {
        return dash(std::span<const Fixed>(pattern.begin(), pattern.size()), phase);
    }
    Content& strokeGray(double gray);                 // G
    Content& fillGray(double gray);                   // g
    Content& strokeRgb(double r, double g, double b); // RG
    Content& fillRgb(double r, double g, double b);   // rg

    // Paths.
    Content& moveTo(Fixed x, Fixed y);                 // m
    Content& lineTo(Fixed x, Fixed y);                 // l
    Content& rect(Fixed x, Fixed y, Fixed w, Fixed h); // re
    Content& stroke() { return op("S"); }              // S
    Content& fill() { return op("f"); }                // f

    // External objects (pictures).
    Content& paint(QByteArrayView name); // Do

    // Text.
    Content& beginText() { return op("BT"); }                                  // BT
    Content& endText() { return op("ET"); }                                    // ET
    Content& font(QByteArrayView name, double size);                           // Tf
    Content& moveText(Fixed dx, Fixed dy);                                     // Td
    Content& textMatrix(Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f); // Tm
    // Two-byte glyph codes as one string.
    Content& showGlyphs(const quint32* glyphs, qsizetype count); // Tj
    // TJ: glyph strings with adjustments between them (thousandths of the font size, a
    // positive one moving the next glyph back).
    Content& beginGlyphArray();                              // [
    Content& glyphs(const quint32* glyphs, qsizetype count); // (..)
    Content& adjustment(double thousandths);                 // number
    Content& endGlyphArray();                                // ] TJ

    // Marked content.
    Content& beginMarked(QByteArrayView tag);                       // BMC
    Content& beginMarked(QByteArrayView tag, int mcid);             // <</MCID n>> BDC
    Content& beginActualText(QByteArrayView tag, QStringView text); // <</ActualText ..>> BDC
    Content& beginArtifact(QByteArrayView type);                    // /Artifact<</Type ..>> BDC
    Content& endMarked() { return op("EMC"); }                      // EMC

private:
    Content& op(const char (&name)[2]) { return opName(name, 1); }
    Content& op(const char (&name)[3]) { return opName(name, 2); }
    Content& op(const char (&name)[4]) { return opName(name, 3); }
    Content& opName(const char* name, qsizetype n)
    {
        char* p = m_b.room(n + 1);
        std::memcpy(p, name, size_t(n));
        p[n] = ' ';
        return *this;
    }
    Content& operand(Fixed v)
    {
        m_b.fixed(v).ch(' ');
        return *this;
    }
    Buffer& m_b;
};

// Objects: each method writes one token, with a space before it only where the token before
// it would otherwise run into it ("/Count 3", "5 0 R 6 0 R", "/Kids[5 0 R]").
class Syntax
{
public:
    explicit Syntax(Buffer& buffer) : m_b(buffer) {}
    Buffer& buffer() { return m_b; }

    Syntax& beginDict() { return delimiter("<<"); }
    Syntax& endDict() { return delimiter(">>"); }
    Syntax& beginArray() { return delimiter("["); }
    Syntax& endArray() { return delimiter("]"); }
    // A name: "/" and its bytes, those outside the printable range and delimiters as #xx.
    Syntax& name(QByteArrayView bytes);
    Syntax& key(QByteArrayView bytes) { return name(bytes); }
    Syntax& integer(qint64 v);
    Syntax& real(double v);
    Syntax& boolean(bool v);
    Syntax& null();
    Syntax& ref(int object); // "n 0 R"
    // A literal string of bytes, with the characters that end or escape it escaped.
    Syntax& string(QByteArrayView bytes);
    // A string of bytes in hexadecimal.
    Syntax& hexString(QByteArrayView bytes);
    // A text string: literal for printable ASCII, else UTF-16BE in hexadecimal with a mark.
    Syntax& textString(QStringView text);
    // Bytes already in PDF syntax (a part written before).
    Syntax& raw(QByteArrayView bytes)
    {
        m_b.raw(bytes);
        return *this;
    }
    Syntax& newline()
    {
        m_b.ch('\n');
        return *this;
    }

private:
    Syntax& delimiter(QByteArrayView d)
    {
        m_b.raw(d);
        return *this;
    }
    void spaceBeforeRegular();
    Buffer& m_b;
};

// A PDF file on a device: its header, indirect objects and streams in the order they are
// written, the cross-reference table and the trailer. Object numbers are given out by
// reserve() and may be written in any order; each is written once. A failed write of the
// device is the caller's to notice.
//
// With a compressor (a file of PDF 1.5 or later), small objects begun with beginPacked() go
// into object streams of up to PackedPerStream objects, each compressed and written when it
// fills, and the cross-reference table is a compressed cross-reference stream whose
// dictionary holds the trailer's entries. Without one, packed objects are plain indirect
// objects and the table is the classic one.
class File
{
public:
    // zlib-format compression of the bytes; empty when it fails.
    using Compress = QByteArray (*)(QByteArrayView);
    static constexpr int PackedPerStream = 200;

    explicit File(QIODevice& out, Compress compress = nullptr);
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void header(QByteArrayView version); // "%PDF-1.5" and a line of binary bytes
    int reserve();
    int objectCount() const { return m_count; }
    qint64 offset() const { return m_written + m_buffer.size(); }

    // "n 0 obj": the object's syntax follows in syntax(); endObject() ends it and sends it.
    Syntax& beginObject(int number);
    void endObject();
    // An object that is no stream and is written whole: into the open object stream, where
    // there is a compressor. Its syntax follows in the returned Syntax; endPacked() ends it.
    Syntax& beginPacked(int number);
    void endPacked();
    // Writes the open object stream now (also done when it fills and before the trailer).
    void flushPacked();
    // A stream object: its dictionary's entries go into syntax() after beginStream();
    // endStream() adds /Length and the data, written as they are.
    Syntax& beginStream(int number);
    void endStream(QByteArrayView data);
    // Sends what the buffer holds once it holds more than a piece: long arrays are written
    // in pieces, so memory stays the same at any length.
    void sendIfLarge()
    {
        if (m_buffer.size() >= SendAt)
            send();
    }

    // The cross-reference table of every reserved object, then the trailer's dictionary with
    // /Size; its further entries go into syntax() until endTrailer() ends the file. With a
    // compressor both are one cross-reference stream (/Type/XRef) of its own object number.
    Syntax& beginTrailer();
    void endTrailer();
    // A cross-reference stream whose rows take more than these bytes is made and compressed
    // piece by piece (zlib's streaming deflate, pieces of about this size), so that only its
    // compressed bytes are held; a smaller one is made whole and given to the compressor.
    static constexpr qsizetype StreamedTableFrom = 8 * 1024 * 1024;
    void setStreamedTableFrom(qsizetype bytes)
    {
        m_streamedTableFrom = std::max<qsizetype>(1, bytes);
    }

    Syntax& syntax() { return m_syntax; }

private:
    static constexpr qsizetype SendAt = 64 * 1024;
    void send();

    QIODevice& m_out;
    Buffer m_buffer;
    Syntax m_syntax{m_buffer};
    qint64 m_written = 0;
    // The cross-reference entries, kept small since a tagged page has hundreds of objects:
    // objects at an offset as (number, offset) pairs in the order written; packed objects by
    // object stream, in m_packedLog: the stream's number, its count, then each object's number
    // less the one before it (the last one of the stream before for the first), as zigzag
    // variable-length integers, mostly one byte an object. An object in neither is free.
    struct Placed
    {
        int number;
        qint64 offset;
    };
    QList<Placed> m_placed;
    QByteArray m_packedLog;
    int m_lastPacked = 0;
    int m_count = 0;
    // The entries of the cross-reference stream: (type, field, last) by object number.
    // Only the entries of numbers first <= n < first + count go in, the row of first at rows.
    void fillEntries(char* rows, qsizetype row, int w, qint64 first, qint64 count) const;
    QByteArray streamedTable(qsizetype row, int w, qint64 count) const;
    qsizetype m_streamedTableFrom = StreamedTableFrom;
    qint64 m_xref = 0;
    Compress m_compress = nullptr;
    // The open object stream: the objects' bytes, and each object's number and start.
    Buffer m_packed;
    Syntax m_packedSyntax{m_packed};
    QList<int> m_packedNumbers;
    QList<qint64> m_packedStarts;
    Buffer m_packedIndex;  // the stream's data as it is compressed: kept for its memory
    QByteArray m_xrefData; // the compressed cross-reference stream, until endTrailer()
};

} // namespace colvane::pdf
