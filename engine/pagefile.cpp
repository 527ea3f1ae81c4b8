// SPDX-License-Identifier: MIT
#include "engine/pagefile.h"

#include "platform/pictures.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace colvane {

namespace {

// Layout and limits: docs/page-file-format.md.
constexpr char Magic[4] = {'C', 'V', 'P', 'G'};
constexpr quint16 FormatVersion = 3;
constexpr quint16 FirstVersionWithRoles = 3; // texts carry roles, images alternative texts
constexpr int HeaderSize = 24;
constexpr int FirstVersionHeaderSize = 16; // version 1: no run identity
// In a text's alignment byte: the text is a page-count picture (PageText::pageCount).
constexpr quint8 PageCountFlag = 0x80;
// In the header's flags: every rule record ends with its style byte (RuleStyle). Set only on
// a page with a rule that is not solid, so that other pages keep their bytes.
constexpr quint16 StyledRulesFlag = 0x0001;
using namespace pagelimits;

// Bytes of the fixed parts (paper, page number, counts) and of each item, without the strings
// (each a u32 length and its UTF-8).
constexpr qint64 FixedPayloadBytes = 2 * 8 + 4 + 3 * 4;
constexpr qint64 TextBytes = 5 * 8 + 2 + 1 + 8 + 1 + 2 + 4;
// A text's column in the file: this for none.
constexpr quint16 NoColumn = 0xFFFF;
constexpr qint64 RuleBytes = 4 * 8;
constexpr qint64 RuleStyleBytes = 1;
constexpr qint64 ImageBytes = 4 * 8;
constexpr qint64 CodeBytes = 4 * 8 + 4; // and its alternative text and bars
constexpr qint64 CodeBarBytes = 4 * 2;
// Header flag: the payload ends with a list of codes. A page without codes has no such
// list and the flags are 0, so its file is the same as a reader without codes expects.
constexpr quint16 CodesFlag = 0x0002;

// The range rule of every number: clamped into [low, high]; NaN becomes the value nearest 0.
double clampNumber(double v, double low, double high)
{
    if (std::isnan(v))
        v = 0;
    return std::clamp(v, low, high);
}
double position(double v)
{
    return clampNumber(v, -MaxCoordinateMm, MaxCoordinateMm);
}
double extent(double v)
{
    return clampNumber(v, 0, MaxCoordinateMm);
}
double paperSide(double v)
{
    return clampNumber(v, MinPaperMm, MaxCoordinateMm);
}
double pointSize(double v)
{
    return clampNumber(v, MinPointSize, MaxPointSize);
}
int weight(int v)
{
    return std::clamp(v, MinWeight, MaxWeight);
}
int column(int v)
{
    return std::clamp(v, -1, MaxColumn);
}
int row(int v)
{
    return std::clamp(v, 0, MaxRow);
}
TextRole role(TextRole v)
{
    return quint8(v) <= LastTextRole ? v : TextRole::Content;
}

// The part of an over-long text that its alignment shows, whole characters only.
QString cutText(const QString& text, TextAlign align)
{
    const qsizetype n = MaxTextUnits;
    if (text.size() <= n)
        return text;
    qsizetype from = 0;
    switch (align) {
    case TextAlign::Left:
        break;
    case TextAlign::Right:
        from = text.size() - n;
        break;
    case TextAlign::Center:
        from = (text.size() - n) / 2;
        break;
    case TextAlign::Decimal: {
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        from = dot < 0 ? text.size() - n : std::clamp<qsizetype>(dot - n / 2, 0, text.size() - n);
        break;
    }
    }
    qsizetype length = n;
    if (from > 0 && text.at(from).isLowSurrogate()) {
        ++from;
        length = std::min(length, text.size() - from);
    }
    if (text.at(from + length - 1).isHighSurrogate())
        --length;
    return text.mid(from, length);
}

bool pathFits(const QString& path)
{
    return path.size() <= MaxTextUnits;
}

// Bytes of s as the writer stores it, at most (QString::toUtf8 stores a lone surrogate as
// "?", counted here as 3 bytes).
qint64 utf8Length(QStringView s)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < s.size() &&
                 QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

// Fills a buffer that the caller may keep for the next page. Each item first makes room for
// its largest encoding (reserve: a string takes at most 3 bytes a UTF-16 unit), then its
// fields are put without further checks.
class Writer
{
public:
    explicit Writer(QByteArray& bytes) : m_bytes(bytes), m_data(bytes.data()) {}

    qsizetype size() const { return m_size; }
    char* at(qsizetype offset) { return m_data + offset; }

    void reserve(qsizetype n)
    {
        if (m_size + n > m_bytes.size()) {
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + n));
            m_data = m_bytes.data();
        }
    }
    void raw(const void* data, qsizetype n)
    {
        std::memcpy(m_data + m_size, data, size_t(n));
        m_size += n;
    }
    void u8(quint8 v) { m_data[m_size++] = char(v); }
    void u16(quint16 v)
    {
        qToLittleEndian(v, m_data + m_size);
        m_size += 2;
    }
    void u32(quint32 v)
    {
        qToLittleEndian(v, m_data + m_size);
        m_size += 4;
    }
    void i32(qint32 v) { u32(quint32(v)); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian(bits, m_data + m_size);
        m_size += 8;
    }
    // A string of at most MaxTextUnits units, with room reserved for 4 + 3 * its size bytes.
    void str(QStringView s)
    {
        char* out = m_data + m_size + 4;
        const char16_t* in = s.utf16();
        const qsizetype units = s.size();
        char16_t all = 0;
        for (qsizetype i = 0; i < units; ++i) { // ASCII: the same units, one byte each
            all |= in[i];
            out[i] = char(in[i]);
        }
        qsizetype n = units;
        if (all >= 0x80) {
            const QByteArray utf8 = s.toUtf8(); // a lone surrogate becomes "?"
            n = utf8.size();
            std::memcpy(out, utf8.constData(), size_t(n));
        }
        qToLittleEndian(quint32(n), m_data + m_size);
        m_size += 4 + n;
    }
    static constexpr qsizetype strRoom(qsizetype units) { return 4 + 3 * units; }

private:
    QByteArray& m_bytes;
    char* m_data;
    qsizetype m_size = 0;
};

// Reads the payload front to back; every read is bounds-checked and the first problem sticks.
class Reader
{
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}
    QString error;

    bool atEnd() const { return m_pos == m_data.size(); }
    bool ok() const { return !m_failed; }

    [[gnu::always_inline]] quint8 u8()
    {
        const char* p = take(1);
        return p ? quint8(*p) : 0;
    }
    [[gnu::always_inline]] quint16 u16()
    {
        const char* p = take(2);
        return p ? qFromLittleEndian<quint16>(p) : 0;
    }
    [[gnu::always_inline]] quint32 u32()
    {
        const char* p = take(4);
        return p ? qFromLittleEndian<quint32>(p) : 0;
    }
    qint32 i32() { return qint32(u32()); }
    [[gnu::always_inline]] double f64(const char* what, double low, double high)
    {
        const char* p = take(8);
        if (!p)
            return 0;
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v) || v < low || v > high) [[unlikely]]
            return outOfRange(what);
        return v;
    }
    QString str(const char* what)
    {
        const quint32 size = u32();
        if (!ok())
            return {};
        if (size > MaxStringBytes) {
            fail(QStringLiteral("%1 is too long").arg(QLatin1String(what)));
            return {};
        }
        const char* p = take(size);
        if (!p)
            return {};
        bool ascii = true; // most texts: no decoder needed, every byte is one character
        for (quint32 i = 0; i < size && ascii; ++i)
            ascii = quint8(p[i]) < 0x80;
        QString s;
        if (ascii) {
            s = QString::fromLatin1(p, qsizetype(size));
        } else {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            s = decoder.decode(QByteArrayView(p, size));
            if (decoder.hasError()) {
                fail(QStringLiteral("%1 is not valid UTF-8").arg(QLatin1String(what)));
                return {};
            }
        }
        if (s.size() > MaxTextUnits) {
            fail(QStringLiteral("%1 is too long").arg(QLatin1String(what)));
            return {};
        }
        return s;
    }
    quint32 count(const char* what, quint32 limit)
    {
        const quint32 n = u32();
        if (ok() && n > limit)
            fail(QStringLiteral("too many %1").arg(QLatin1String(what)));
        return ok() ? n : 0;
    }
    void fail(const QString& why)
    {
        if (!m_failed) {
            m_failed = true;
            error = why;
        }
    }

private:
    // Every item of a page is read through here, inlined into each reading (a page has
    // thousands); the failures stay out of its way.
    [[gnu::always_inline]] const char* take(quint32 n)
    {
        if (m_failed || quint64(n) > quint64(m_data.size() - m_pos)) [[unlikely]]
            return endsEarly();
        const char* p = m_data.data() + m_pos;
        m_pos += n;
        return p;
    }
    [[gnu::cold, gnu::noinline]] const char* endsEarly()
    {
        if (!m_failed)
            fail(QStringLiteral("the file ends early"));
        return nullptr;
    }
    [[gnu::cold, gnu::noinline]] double outOfRange(const char* what)
    {
        fail(QStringLiteral("%1 is out of range").arg(QLatin1String(what)));
        return 0;
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_failed = false; // `error` says why
};

} // namespace

// libdeflate picks the fastest CRC-32 this processor has (carry-less multiplication where
// present), several times faster than table lookups on a page of a few kilobytes.
quint32 pageFileChecksum(QByteArrayView bytes)
{
    return libdeflate_crc32(0, bytes.data(), size_t(bytes.size()));
}

namespace {

bool hasStyledRules(const PageDescription& page)
{
    return std::any_of(page.rules.cbegin(), page.rules.cend(),
                       [](const PageRule& r) { return r.style != RuleStyle::Solid; });
}

// Encodes the page into `buffer` (grown when too small, never shrunk); returns the length of
// the page's bytes at its start.
qsizetype encodePageInto(const PageDescription& page, QByteArray& buffer, quint64 run)
{
    // Room for the usual page: fixed parts plus each item with a short text.
    const qsizetype expected = HeaderSize + 64 + page.texts.size() * 72 + page.rules.size() * 32 +
                               page.images.size() * 128;
    if (buffer.size() < expected)
        buffer.resize(expected);
    Writer w(buffer);
    const QString family = page.fontFamily.size() > MaxTextUnits
                               ? cutText(page.fontFamily, TextAlign::Left)
                               : page.fontFamily;
    w.reserve(HeaderSize + FixedPayloadBytes + Writer::strRoom(family.size()));
    w.raw(Magic, 4);
    const bool styledRules = hasStyledRules(page);
    w.u16(FormatVersion);
    w.u16(quint16((styledRules ? StyledRulesFlag : 0) | (page.codes.isEmpty() ? 0 : CodesFlag)));
    w.u32(0); // payload size and checksum, filled in below
    w.u32(0);
    w.u32(quint32(run));
    w.u32(quint32(run >> 32));
    w.f64(paperSide(page.paperMm.width()));
    w.f64(paperSide(page.paperMm.height()));
    w.str(family);
    w.i32(std::max(1, page.pageNumber));
    qsizetype imageCount = 0;
    for (const PageImage& im : page.images)
        imageCount += pathFits(im.path) ? 1 : 0;
    w.u32(quint32(page.texts.size()));
    w.u32(quint32(page.rules.size()));
    w.u32(quint32(imageCount));
    QString cut;
    for (const PageText& t : page.texts) {
        const bool tooLong = t.text.size() > MaxTextUnits;
        if (tooLong)
            cut = cutText(t.text, t.align);
        const QString& text = tooLong ? cut : t.text;
        w.reserve(TextBytes + Writer::strRoom(text.size()));
        w.f64(position(t.xMm));
        w.f64(position(t.yMm));
        w.f64(extent(t.widthMm));
        w.f64(extent(t.heightMm));
        w.f64(pointSize(t.pointSize));
        w.u16(quint16(weight(t.weight)));
        w.u8(quint8(quint8(t.align) | (t.pageCount ? PageCountFlag : 0)));
        w.f64(position(t.decimalStopMm));
        w.u8(quint8(role(t.role)));
        const int c = column(t.column);
        w.u16(c < 0 ? NoColumn : quint16(c));
        w.u32(quint32(row(t.row)));
        w.str(text);
    }
    w.reserve(page.rules.size() * (RuleBytes + (styledRules ? RuleStyleBytes : 0)));
    for (const PageRule& r : page.rules) {
        w.f64(position(r.x1Mm));
        w.f64(position(r.y1Mm));
        w.f64(position(r.x2Mm));
        w.f64(position(r.y2Mm));
        if (styledRules)
            w.u8(quint8(r.style));
    }
    for (const PageImage& im : page.images) {
        if (!pathFits(im.path))
            continue;
        const bool altTooLong = im.alt.size() > MaxTextUnits;
        if (altTooLong)
            cut = cutText(im.alt, TextAlign::Left);
        const QString& alt = altTooLong ? cut : im.alt;
        w.reserve(ImageBytes + Writer::strRoom(im.path.size()) + Writer::strRoom(alt.size()));
        w.f64(position(im.xMm));
        w.f64(position(im.yMm));
        w.f64(extent(im.widthMm));
        w.f64(extent(im.heightMm));
        w.str(im.path);
        w.str(alt);
    }
    if (!page.codes.isEmpty()) {
        w.reserve(4);
        w.u32(quint32(page.codes.size()));
    }
    for (const PageCode& c : page.codes) {
        const QString alt = c.alt.size() > MaxTextUnits ? c.alt.left(MaxTextUnits) : c.alt;
        w.reserve(CodeBytes + Writer::strRoom(alt.size()) + c.bars.size() * CodeBarBytes);
        w.f64(position(c.xMm));
        w.f64(position(c.yMm));
        w.f64(std::clamp(c.moduleWidthMm, MinModuleMm, MaxCoordinateMm));
        w.f64(std::clamp(c.moduleHeightMm, MinModuleMm, MaxCoordinateMm));
        w.str(alt);
        w.u32(quint32(c.bars.size()));
        for (const CodeBar& b : c.bars) {
            w.u16(b.x);
            w.u16(b.y);
            w.u16(b.width);
            w.u16(b.height);
        }
    }
    const qsizetype payloadSize = w.size() - HeaderSize;
    qToLittleEndian(quint32(payloadSize), w.at(8));
    // The checksum covers everything after it: the run identity and the payload.
    qToLittleEndian(pageFileChecksum(QByteArrayView(w.at(FirstVersionHeaderSize),
                                                    w.size() - FirstVersionHeaderSize)),
                    w.at(12));
    return w.size();
}

} // namespace

QByteArray encodePage(const PageDescription& page, quint64 run)
{
    QByteArray bytes;
    bytes.truncate(encodePageInto(page, bytes, run));
    return bytes;
}

void fitToPageLimits(PageDescription& page)
{
    page.paperMm = QSizeF(paperSide(page.paperMm.width()), paperSide(page.paperMm.height()));
    if (page.fontFamily.size() > MaxTextUnits)
        page.fontFamily = cutText(page.fontFamily, TextAlign::Left);
    page.pageNumber = std::max(1, page.pageNumber);
    for (PageText& t : page.texts) {
        t.xMm = position(t.xMm);
        t.yMm = position(t.yMm);
        t.widthMm = extent(t.widthMm);
        t.heightMm = extent(t.heightMm);
        t.pointSize = pointSize(t.pointSize);
        t.weight = weight(t.weight);
        t.decimalStopMm = position(t.decimalStopMm);
        if (t.text.size() > MaxTextUnits)
            t.text = cutText(t.text, t.align);
        t.role = role(t.role);
        t.column = column(t.column);
        t.row = row(t.row);
    }
    for (PageRule& r : page.rules) {
        r.x1Mm = position(r.x1Mm);
        r.y1Mm = position(r.y1Mm);
        r.x2Mm = position(r.x2Mm);
        r.y2Mm = position(r.y2Mm);
    }
    page.images.removeIf([](const PageImage& im) { return !pathFits(im.path); });
    for (PageImage& im : page.images) {
        im.xMm = position(im.xMm);
        im.yMm = position(im.yMm);
        im.widthMm = extent(im.widthMm);
        im.heightMm = extent(im.heightMm);
        if (im.alt.size() > MaxTextUnits)
            im.alt = cutText(im.alt, TextAlign::Left);
    }
    for (PageCode& c : page.codes) {
        c.xMm = position(c.xMm);
        c.yMm = position(c.yMm);
        c.moduleWidthMm = std::clamp(c.moduleWidthMm, MinModuleMm, MaxCoordinateMm);
        c.moduleHeightMm = std::clamp(c.moduleHeightMm, MinModuleMm, MaxCoordinateMm);
        if (c.alt.size() > MaxTextUnits)
            c.alt = c.alt.left(MaxTextUnits);
    }
}

namespace {

QString countProblem(const PageDescription& page)
{
    if (page.texts.size() > qsizetype(MaxTexts))
        return QStringLiteral("the page has %1 texts, more than the %2 a page holds")
            .arg(page.texts.size())
            .arg(MaxTexts);
    if (page.rules.size() > qsizetype(MaxRules))
        return QStringLiteral("the page has %1 rules, more than the %2 a page holds")
            .arg(page.rules.size())
            .arg(MaxRules);
    if (page.images.size() > qsizetype(MaxImages))
        return QStringLiteral("the page has %1 pictures, more than the %2 a page holds")
            .arg(page.images.size())
            .arg(MaxImages);
    if (page.codes.size() > qsizetype(MaxCodes))
        return QStringLiteral("the page has %1 codes, more than the %2 a page holds")
            .arg(page.codes.size())
            .arg(MaxCodes);
    for (const PageCode& c : page.codes)
        if (c.bars.size() > qsizetype(MaxCodeBars))
            return QStringLiteral("a code has %1 bars, more than the %2 a code holds")
                .arg(c.bars.size())
                .arg(MaxCodeBars);
    return {};
}

QString sizeProblem(qint64 payloadBytes)
{
    if (payloadBytes <= qint64(MaxPayloadBytes))
        return {};
    return QStringLiteral("the page takes %1 MiB, more than the %2 MiB a page holds")
        .arg(double(payloadBytes) / (1024 * 1024), 0, 'f', 1)
        .arg(MaxPayloadBytes / (1024 * 1024));
}

} // namespace

QString pageLimitProblem(const PageDescription& page)
{
    const QString counts = countProblem(page);
    if (!counts.isEmpty())
        return counts;
    qint64 bytes = FixedPayloadBytes + 4 + utf8Length(cutText(page.fontFamily, TextAlign::Left));
    bytes += qint64(page.rules.size()) * (RuleBytes + (hasStyledRules(page) ? RuleStyleBytes : 0));
    for (const PageText& t : page.texts)
        bytes += TextBytes + 4 +
                 utf8Length(t.text.size() > MaxTextUnits ? cutText(t.text, t.align) : t.text);
    for (const PageImage& im : page.images)
        if (pathFits(im.path))
            bytes += ImageBytes + 4 + utf8Length(im.path) + 4 +
                     utf8Length(im.alt.size() > MaxTextUnits ? cutText(im.alt, TextAlign::Left)
                                                             : im.alt);
    bytes += page.codes.isEmpty() ? 0 : 4;
    for (const PageCode& c : page.codes)
        bytes +=
            CodeBytes + 4 + utf8Length(c.alt.left(MaxTextUnits)) + c.bars.size() * CodeBarBytes;
    return sizeProblem(bytes);
}

// The smallest encoded text: six numbers, weight, alignment and the text's length.
constexpr qsizetype MinTextBytes = 6 * 8 + 2 + 1 + 4;

Result<PageDescription> decodePage(const QByteArray& bytes, quint64* run)
{
    using R = Result<PageDescription>;
    if (bytes.size() < FirstVersionHeaderSize || std::memcmp(bytes.constData(), Magic, 4) != 0)
        return R::failure(QStringLiteral("not a page file"));
    Reader head(QByteArrayView(bytes).first(FirstVersionHeaderSize).sliced(4));
    const quint16 version = head.u16();
    const quint16 reserved = head.u16();
    const quint32 payloadSize = head.u32();
    const quint32 checksum = head.u32();
    if (version < 1 || version > FormatVersion)
        return R::failure(QStringLiteral("unsupported page file version %1").arg(version));
    const int headerSize = version == 1 ? FirstVersionHeaderSize : HeaderSize;
    if (bytes.size() < headerSize)
        return R::failure(QStringLiteral("not a page file"));
    if ((reserved & ~(StyledRulesFlag | CodesFlag)) != 0 || (version == 1 && reserved != 0))
        return R::failure(QStringLiteral("unknown page file flags"));
    const bool styledRules = (reserved & StyledRulesFlag) != 0;
    if (payloadSize > MaxPayloadBytes || qsizetype(payloadSize) != bytes.size() - headerSize)
        return R::failure(QStringLiteral("the file is truncated or has extra bytes"));
    const QByteArrayView payload = QByteArrayView(bytes).sliced(headerSize);
    if (pageFileChecksum(QByteArrayView(bytes).sliced(FirstVersionHeaderSize)) != checksum)
        return R::failure(QStringLiteral("the checksum does not match"));
    if (run)
        *run = version == 1 ? 0 : qFromLittleEndian<quint64>(bytes.constData() + 16);

    Reader r(payload);
    PageDescription page;
    const double paperW = r.f64("the paper width", MinPaperMm, MaxCoordinateMm);
    const double paperH = r.f64("the paper height", MinPaperMm, MaxCoordinateMm);
    page.paperMm = QSizeF(paperW, paperH);
    page.fontFamily = r.str("the font family");
    page.pageNumber = r.i32();
    if (r.ok() && page.pageNumber < 1)
        r.fail(QStringLiteral("the page number is out of range"));
    const quint32 textCount = r.count("texts", MaxTexts);
    const quint32 ruleCount = r.count("rules", MaxRules);
    const quint32 imageCount = r.count("images", MaxImages);
    // Room for the texts the payload can hold (a damaged count reserves no more than that).
    page.texts.reserve(qsizetype(std::min<qsizetype>(textCount, payload.size() / MinTextBytes)));
    for (quint32 i = 0; i < textCount && r.ok(); ++i) {
        PageText t;
        t.xMm = r.f64("a text position", -MaxCoordinateMm, MaxCoordinateMm);
        t.yMm = r.f64("a text position", -MaxCoordinateMm, MaxCoordinateMm);
        t.widthMm = r.f64("a text width", 0, MaxCoordinateMm);
        t.heightMm = r.f64("a text height", 0, MaxCoordinateMm);
        t.pointSize = r.f64("a point size", MinPointSize, MaxPointSize);
        t.weight = r.u16();
        if (r.ok() && (t.weight < MinWeight || t.weight > MaxWeight))
            r.fail(QStringLiteral("a font weight is out of range"));
        const quint8 flags = r.u8();
        const quint8 align = flags & quint8(~PageCountFlag);
        if (r.ok() && align > quint8(TextAlign::Decimal))
            r.fail(QStringLiteral("a text alignment is unknown"));
        t.align = TextAlign(align);
        t.pageCount = (flags & PageCountFlag) != 0;
        t.decimalStopMm = r.f64("a decimal stop", -MaxCoordinateMm, MaxCoordinateMm);
        if (version >= FirstVersionWithRoles) {
            const quint8 textRole = r.u8();
            if (r.ok() && textRole > LastTextRole)
                r.fail(QStringLiteral("a text role is unknown"));
            t.role = TextRole(textRole);
            const quint16 textColumn = r.u16();
            if (r.ok() && textColumn != NoColumn && textColumn > MaxColumn)
                r.fail(QStringLiteral("a text column is out of range"));
            t.column = textColumn == NoColumn ? -1 : int(textColumn);
            const quint32 textRow = r.u32();
            if (r.ok() && textRow > quint32(MaxRow))
                r.fail(QStringLiteral("a text row is out of range"));
            t.row = int(textRow);
        }
        t.text = r.str("a text");
        page.texts.append(std::move(t));
    }
    for (quint32 i = 0; i < ruleCount && r.ok(); ++i) {
        PageRule rule;
        rule.x1Mm = r.f64("a rule position", -MaxCoordinateMm, MaxCoordinateMm);
        rule.y1Mm = r.f64("a rule position", -MaxCoordinateMm, MaxCoordinateMm);
        rule.x2Mm = r.f64("a rule position", -MaxCoordinateMm, MaxCoordinateMm);
        rule.y2Mm = r.f64("a rule position", -MaxCoordinateMm, MaxCoordinateMm);
        if (styledRules) {
            const quint8 style = r.u8();
            if (r.ok() && style >= RuleStyleCount)
                r.fail(QStringLiteral("a rule style is unknown"));
            rule.style = RuleStyle(style);
        }
        page.rules.append(rule);
    }
    for (quint32 i = 0; i < imageCount && r.ok(); ++i) {
        PageImage im;
        im.xMm = r.f64("an image position", -MaxCoordinateMm, MaxCoordinateMm);
        im.yMm = r.f64("an image position", -MaxCoordinateMm, MaxCoordinateMm);
        im.widthMm = r.f64("an image width", 0, MaxCoordinateMm);
        im.heightMm = r.f64("an image height", 0, MaxCoordinateMm);
        im.path = r.str("an image path");
        if (version >= FirstVersionWithRoles)
            im.alt = r.str("an alternative text");
        page.images.append(std::move(im));
    }
    const quint32 codeCount = (reserved & CodesFlag) ? r.count("codes", MaxCodes) : 0;
    for (quint32 i = 0; i < codeCount && r.ok(); ++i) {
        PageCode c;
        c.xMm = r.f64("a code position", -MaxCoordinateMm, MaxCoordinateMm);
        c.yMm = r.f64("a code position", -MaxCoordinateMm, MaxCoordinateMm);
        c.moduleWidthMm = r.f64("a module size", MinModuleMm, MaxCoordinateMm);
        c.moduleHeightMm = r.f64("a module size", MinModuleMm, MaxCoordinateMm);
        c.alt = r.str("a code's text");
        const quint32 bars = r.count("bars of a code", MaxCodeBars);
        if (r.ok() && qsizetype(bars) * CodeBarBytes > payload.size())
            r.fail(QStringLiteral("the file ends early"));
        c.bars.reserve(r.ok() ? qsizetype(bars) : 0);
        for (quint32 b = 0; b < bars && r.ok(); ++b) {
            CodeBar bar;
            bar.x = r.u16();
            bar.y = r.u16();
            bar.width = r.u16();
            bar.height = r.u16();
            if (r.ok() && (bar.width == 0 || bar.height == 0))
                r.fail(QStringLiteral("a bar of a code is empty"));
            c.bars.append(bar);
        }
        page.codes.append(std::move(c));
    }
    if (r.ok() && !r.atEnd())
        r.fail(QStringLiteral("there are extra bytes after the page"));
    if (!r.ok())
        return R::failure(r.error);
    return page;
}

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file `name` in the folder `dirFd` (AT_FDCWD: `name` is a path), never through a link;
// a regular file of ours there is replaced by a new one. -1 with `reason` set when the name is
// taken by anything else or the system refuses.
int createPageFile(int dirFd, const char* name, QString* reason)
{
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(dirFd, name, Flags, S_IRUSR | S_IWUSR);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            *reason = systemReason(errno);
            return -1;
        }
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && attempt == 0)
                continue; // removed meanwhile: create it now
            *reason = systemReason(errno);
            return -1;
        }
        if (S_ISLNK(st.st_mode)) {
            *reason = QStringLiteral("a symbolic link is in its place, and it is not followed");
            return -1;
        }
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || attempt > 0) {
            *reason = QStringLiteral("another file is in its place");
            return -1;
        }
        if (::unlinkat(dirFd, name, 0) != 0) { // an earlier page of ours: replaced by a new file
            *reason = systemReason(errno);
            return -1;
        }
    }
}

// A held folder's own descriptor, made when the folder is held and closed when the last
// reader that took it is done: a read opens its page through it without a system call of its
// own, while the store may release the folder and close its descriptor meanwhile.
struct FolderDescriptor
{
    int fd = -1;
    explicit FolderDescriptor(int f) : fd(f) {}
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
    ~FolderDescriptor() { ::close(fd); }
};

// The folders that page stores hold for their runs (see holdPageFolder()): an open folder and
// the run's identity, by the folder's path as the store names its pages.
struct HeldFolder
{
    std::shared_ptr<const FolderDescriptor> folder;
    quint64 run = 0;
};
// Never destroyed: stores of module-level run state release their folders at exit.
std::mutex& heldMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
QHash<QString, HeldFolder>& heldFolders()
{
    static auto* folders = new QHash<QString, HeldFolder>;
    return *folders;
}

// The held folder that `path` names a file of, with its run; null when none holds it.
std::shared_ptr<const FolderDescriptor> heldFolderOf(const QString& path, quint64* run)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {};
    std::lock_guard lock(heldMutex());
    const auto it = heldFolders().constFind(path.left(slash));
    if (it == heldFolders().cend())
        return {};
    *run = it->run;
    return it->folder;
}

bool writeAll(int fd, const char* p, qsizetype left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC; // a write that makes no progress is a full device
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

// Page files live in the run's private folder (or a kept folder that only the user can write)
// and are read back only after they were written whole, by this process: a plain write is
// enough. (A file cut short by a crash fails the size and checksum checks.) No temporary file
// and no sync: those cost more than the page.
Status writePageFile(const QString& path, const PageDescription& page)
{
    QByteArray buffer;
    return writePageFile(path, page, buffer);
}

Status writePageFile(const QString& path, const PageDescription& page, QByteArray& buffer)
{
    qsizetype size = 0;
    const QString refused = encodePageFile(page, buffer, &size);
    if (!refused.isEmpty())
        return pageFileWriteFailure(path, refused);
    return writePageFileBytes(path, QByteArrayView(buffer.constData(), size));
}

QString encodePageFile(const PageDescription& page, QByteArray& buffer, qsizetype* size,
                       quint64 run)
{
    // The same refusals as pageLimitProblem(), the size measured on the encoded bytes.
    const QString tooMany = countProblem(page);
    if (!tooMany.isEmpty())
        return tooMany;
    *size = encodePageInto(page, buffer, run);
    return sizeProblem(*size - HeaderSize);
}

Status pageFileWriteFailure(const QString& path, const QString& reason)
{
    return Status::failure(
        QStringLiteral("The page file %1 cannot be written: %2").arg(path, reason));
}

namespace {

Status writeBytes(int dirFd, const QString& path, QByteArrayView bytes)
{
    QByteArray native = QFile::encodeName(path);
    if (dirFd != AT_FDCWD)
        native = native.mid(native.lastIndexOf('/') + 1);
    QString reason;
    const int fd = createPageFile(dirFd, native.constData(), &reason);
    if (fd < 0)
        return pageFileWriteFailure(path, reason);
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int error = written ? errno : writeError;
        ::unlinkat(dirFd, native.constData(), 0); // no half page is left behind
        return pageFileWriteFailure(path, systemReason(error));
    }
    return Status::success();
}

} // namespace

Status writePageFileBytes(const QString& path, QByteArrayView bytes)
{
    return writeBytes(AT_FDCWD, path, bytes);
}

Status writePageFileBytesAt(int dirFd, const QString& path, QByteArrayView bytes)
{
    return writeBytes(dirFd, path, bytes);
}

void holdPageFolder(const QString& folder, int dirFd, quint64 run)
{
    // A descriptor of the holding's own: the store's stays the store's to close.
    const int own = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    std::lock_guard lock(heldMutex());
    if (own < 0) { // no descriptor to be had: the folder's pages are read by their paths
        heldFolders().remove(folder);
        return;
    }
    heldFolders().insert(folder, HeldFolder{std::make_shared<FolderDescriptor>(own), run});
}

void releasePageFolder(const QString& folder)
{
    std::lock_guard lock(heldMutex());
    heldFolders().remove(folder);
}

Result<PageDescription> readPageFile(const QString& path)
{
    using R = Result<PageDescription>;
    const auto unreadable = [&](int error) {
        return R::failure(
            QStringLiteral("The page file %1 cannot be read: %2").arg(path, systemReason(error)));
    };
    // Plain system calls: the flush reads every page once, and a QFile costs more than that.
    // A page of a held folder is opened through the folder the store checked, never through
    // a link, and must carry the store's run identity.
    quint64 heldRun = 0;
    const std::shared_ptr<const FolderDescriptor> held = heldFolderOf(path, &heldRun);
    const QByteArray native = QFile::encodeName(path);
    const int fd = held ? ::openat(held->fd, native.constData() + native.lastIndexOf('/') + 1,
                                   O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                        : ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(errno);
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return unreadable(errno);
    if (S_ISDIR(st.st_mode))
        return unreadable(EISDIR);
    constexpr qint64 Largest = qint64(HeaderSize) + MaxPayloadBytes;
    if (st.st_size > Largest)
        return R::failure(QStringLiteral("The page file %1 is damaged: it is too large").arg(path));
    // Read what the file holds now, and one byte more to see a file that grew meanwhile: asking
    // for the bound itself would allocate it for every page. The buffer is the thread's, kept
    // from page to page (the decoded page copies what it keeps).
    thread_local QByteArray bytes;
    bytes.resize(qsizetype(std::max<qint64>(st.st_size, 0) + 1));
    const bool regular = S_ISREG(st.st_mode);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > Largest)
                return R::failure(
                    QStringLiteral("The page file %1 is damaged: it is too large").arg(path));
            bytes.resize(std::min<qsizetype>(Largest + 1, 2 * bytes.size()));
        }
        const size_t asked = size_t(bytes.size() - got);
        const ssize_t n = ::read(fd, bytes.data() + got, asked);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(errno);
        if (n == 0)
            break;
        got += n;
        if (regular && size_t(n) < asked)
            break; // a regular file reads short only at its end
    }
    bytes.truncate(got);
    quint64 run = 0;
    R page = decodePage(bytes, &run);
    constexpr qsizetype KeptBufferBytes = 1024 * 1024; // the room of a large page is given back
    if (bytes.capacity() > KeptBufferBytes)
        bytes = QByteArray();
    if (!page)
        return R::failure(
            QStringLiteral("The page file %1 is damaged: %2").arg(path, page.error()));
    if (held && run != heldRun)
        return R::failure(
            QStringLiteral("The page file %1 was written by another run, not by this one")
                .arg(path));
    return page;
}

} // namespace colvane

namespace colvane {

namespace {
QString mm(double v)
{
    return QString::number(v, 'f', 1);
}
const char* alignName(TextAlign a)
{
    switch (a) {
    case TextAlign::Left:
        return "left";
    case TextAlign::Right:
        return "right";
    case TextAlign::Center:
        return "center";
    case TextAlign::Decimal:
        return "decimal";
    }
    return "?";
}
} // namespace

std::optional<RuleStyle> ruleStyleNamed(QStringView name)
{
    for (quint8 code = 0; code < RuleStyleCount; ++code)
        if (name == QLatin1String(ruleStyles[code].name))
            return RuleStyle(code);
    return std::nullopt;
}

QString describePage(const PageDescription& page)
{
    QString out = QStringLiteral("page %1 font '%2' paper %3x%4\n")
                      .arg(page.pageNumber)
                      .arg(page.fontFamily, QString::number(page.paperMm.width(), 'f', 2),
                           QString::number(page.paperMm.height(), 'f', 2));
    for (const PageText& t : page.texts) {
        out += QStringLiteral("text %1,%2 w%3").arg(mm(t.xMm), mm(t.yMm), mm(t.widthMm));
        if (t.heightMm > 0)
            out += QStringLiteral(" h%1").arg(mm(t.heightMm));
        out += QStringLiteral(" %1pt").arg(t.pointSize);
        if (t.weight != 400)
            out += t.weight == 700 ? QStringLiteral(" bold")
                                   : QStringLiteral(" weight%1").arg(t.weight);
        out += QLatin1Char(' ') + QLatin1String(alignName(t.align));
        if (t.align == TextAlign::Decimal)
            out += QStringLiteral(" stop%1").arg(mm(t.decimalStopMm));
        if (t.pageCount)
            out += QStringLiteral(" pagecount");
        if (t.role == TextRole::TotalsLabel)
            out += QStringLiteral(" totallabel");
        else if (t.role == TextRole::Totals)
            out += QStringLiteral(" totalamount");
        out += QStringLiteral(" '%1'\n").arg(t.text);
    }
    for (const PageRule& r : page.rules)
        out += QStringLiteral("rule %1,%2 %3,%4%5\n")
                   .arg(mm(r.x1Mm), mm(r.y1Mm), mm(r.x2Mm), mm(r.y2Mm),
                        r.style == RuleStyle::Solid
                            ? QString()
                            : QLatin1Char(' ') + QLatin1String(ruleStyleRow(r.style).name));
    for (const PageImage& im : page.images)
        out += QStringLiteral("image %1,%2 %3x%4 '%5'\n")
                   .arg(mm(im.xMm), mm(im.yMm), mm(im.widthMm), mm(im.heightMm),
                        im.path.section(QLatin1Char('/'), -1));
    for (const PageCode& c : page.codes)
        out += QStringLiteral("code %1,%2 module %3x%4 %5 bars '%6'\n")
                   .arg(mm(c.xMm), mm(c.yMm), QString::number(c.moduleWidthMm, 'f', 3),
                        QString::number(c.moduleHeightMm, 'f', 3))
                   .arg(c.bars.size())
                   .arg(c.alt);
    return out;
}

bool hasPageCounts(const PageDescription& page)
{
    return std::any_of(page.texts.cbegin(), page.texts.cend(),
                       [](const PageText& t) { return t.pageCount; });
}

void resolvePageCounts(PageDescription& page, int pageCount)
{
    for (PageText& t : page.texts)
        if (t.pageCount) {
            t.text = formatPageCountPicture(t.text, page.pageNumber, pageCount);
            t.pageCount = false;
        }
}

Result<PageDescription> readPageForDrawing(const QString& path, int pageCount)
{
    Result<PageDescription> page = readPageFile(path);
    if (page)
        resolvePageCounts(page.value(), pageCount);
    return page;
}

} // namespace colvane
