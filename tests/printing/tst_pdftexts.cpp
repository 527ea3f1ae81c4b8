// SPDX-License-Identifier: MIT
// Hostile texts into the PDF writer: characters of every Unicode plane, controls, PDF
// delimiters, very long texts, stacked marks, scripts that no installed face shapes and odd
// typeface names each print into a file that qpdf finds sound, that poppler reads without a
// complaint, whose text reads back as what was printed, and that never shows glyph 0
// (.notdef). Through colvane-run, a run with letters that no face has prints and says once
// which characters had no face.
#include "engine/renderer.h"
#include "printing/pdftools.h"
#include "printing/printers.h"
#include "support/colvanerun.h"
#include "support/skipwithout.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>

using namespace colvane;
using namespace colvane::testing;

namespace {
enum class ReadBack;
}
Q_DECLARE_METATYPE(ReadBack)

namespace {

QString ucs4(std::initializer_list<char32_t> codes)
{
    QString s;
    for (const char32_t c : codes)
        s += QString::fromUcs4(&c, 1);
    return s;
}

// One letter of each script that a machine may have no face for.
const QString ScriptLetters =
    ucs4({U'\u0C95', U'\u0C15', U'\u0B95', U'\u0995', U'\u0A95', U'\u0A15', U'\u0D15', U'\u0B15',
          U'\u0D9A', U'\u0710', U'\u1780'});

bool someFaceHas(char32_t c)
{
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.cbegin(), families.cend(), [c](const QString& family) {
        return QRawFont::fromFont(QFont(family)).supportsCharacter(uint(c));
    });
}

// The characters of `text` that a reader is to find, in order: composed (NFC), without
// blanks and characters that have no picture; a noncharacter reads as U+FFFD.
QList<char32_t> readable(const QString& text)
{
    QList<char32_t> out;
    for (const char32_t c : text.normalized(QString::NormalizationForm_C).toUcs4())
        if (!hasNoPicture(c))
            out.append(QChar::isNonCharacter(c) ? char32_t(QChar::ReplacementCharacter) : c);
    return out;
}

// How a text reads back: in its order, in any order (texts of mixed direction, clusters that
// readers compose alike but order differently), or only what lies on the paper (a text
// longer than the sheet is wide).
enum class ReadBack { InOrder, AnyOrder, OnPaper };

QString codes(const QList<char32_t>& chars)
{
    QStringList names;
    for (const char32_t c : chars)
        names.append(QString::number(uint(c), 16));
    return names.join(QLatin1Char(' '));
}

// The glyph codes that the content streams of `pdf` show (two bytes each, Identity-H), read
// from qpdf's uncompressed form; `ok` false when qpdf fails.
QList<quint32> shownGlyphCodes(const QString& pdf, bool* ok)
{
    const QString plain = pdf + QStringLiteral(".qdf");
    QProcess qpdf;
    qpdf.start(QStandardPaths::findExecutable(QStringLiteral("qpdf")),
               {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
    *ok = qpdf.waitForFinished(60000) && qpdf.exitStatus() == QProcess::NormalExit &&
          (qpdf.exitCode() == 0 || qpdf.exitCode() == 3); // 3: warnings only
    QFile file(plain);
    if (!*ok || !file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    const QByteArray all = file.readAll();
    QList<quint32> glyphs;
    qsizetype at = 0;
    while ((at = all.indexOf("%% Contents for page", at)) >= 0) {
        const qsizetype begin = all.indexOf("stream\n", at) + 7;
        const qsizetype end = all.indexOf("\nendstream", begin);
        if (begin < 7 || end < 0)
            break;
        at = end;
        // Strings (literal or hex, as qpdf writes them) that a Tj shows.
        for (qsizetype i = begin; i < end; ++i) {
            QByteArray string;
            const char b = all.at(i);
            if (b == '<' && i + 1 < end && all.at(i + 1) == '<') {
                ++i; // a dictionary
                continue;
            }
            if (b == '<') {
                const qsizetype close = all.indexOf('>', i);
                string = QByteArray::fromHex(all.mid(i + 1, close - i - 1));
                i = close;
            } else if (b == '(') {
                for (++i; i < end && all.at(i) != ')'; ++i) {
                    char c = all.at(i);
                    if (c == '\\' && i + 1 < end) {
                        c = all.at(++i);
                        c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                    }
                    string += c;
                }
            } else {
                continue;
            }
            if (all.mid(i + 1, 4).trimmed() != "Tj" && all.mid(i + 1, 3).trimmed() != "Tj")
                continue;
            for (qsizetype k = 0; k + 1 < string.size(); k += 2)
                glyphs.append(quint32(uchar(string.at(k))) << 8 | uchar(string.at(k + 1)));
        }
    }
    return glyphs;
}

PageText pageText(double yMm, TextAlign align, int weight, const QString& s)
{
    PageText t;
    t.xMm = 10;
    t.yMm = yMm;
    t.widthMm = 150;
    t.align = align;
    t.decimalStopMm = 80;
    t.weight = weight;
    t.text = s;
    return t;
}

} // namespace

class TstPdfTexts : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        COLVANE_SKIP_WITHOUT(missingPdfTools(), missingQpdf());
        QVERIFY(m_dir.isValid());
    }

    // Each text is printed four times on a page (left, right, centred and on the decimal
    // point, in two weights) in the given face.
    void hostileTexts_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ReadBack>("readBack");
        QTest::addColumn<double>("pointSize");

        QString planes; // one assigned or unassigned character of each plane
        for (char32_t plane = 0; plane <= 16; ++plane)
            planes += QString::fromUcs4(std::array<char32_t, 1>{(plane << 16) | 0x4E2D}.data(), 1);
        QString controls;
        for (char16_t c = 1; c < 0x20; ++c)
            controls += QChar(c);
        controls += QStringLiteral("\u007f\u0085\u200b\u200e\u202e\u2066\ufeffend");
        QString stacked = QStringLiteral("a");
        for (int i = 0; i < 40; ++i)
            stacked += QChar(char16_t(0x0300 + i % 0x70));
        stacked += QStringLiteral(" e\u0301\u0302\u0303\u0304\u0323\u0324 Z\u0361\u035c");

        QTest::newRow("every plane") << "Times New Roman" << planes << ReadBack::AnyOrder << 9.0;
        QTest::newRow("controls") << "Times New Roman" << controls << ReadBack::AnyOrder << 9.0;
        QTest::newRow("PDF delimiters")
            << "Times New Roman" << QStringLiteral("( ) \\ < > [ ] { } / % # \\( \\) ((( )))")
            << ReadBack::InOrder << 9.0;
        QTest::newRow("PDF syntax")
            << "Arial" << QStringLiteral("BT /F1 12 Tf (x) Tj ET endstream endobj %%EOF")
            << ReadBack::InOrder << 9.0;
        QTest::newRow("long text")
            << "Arial" << QStringLiteral("1.5 ") + QStringLiteral("Long 0123456789 ").repeated(30)
            << ReadBack::InOrder << 1.0;
        QTest::newRow("text longer than the paper")
            << "Arial" << QStringLiteral("Very long 0123456789. ").repeated(400)
            << ReadBack::OnPaper << 9.0;
        // Many clusters of shaped glyphs on one line: each comes back from where it stands.
        QTest::newRow("long shaped text")
            << "DejaVu Sans" << QStringLiteral("\u0915\u093e\u0930 ").repeated(100)
            << ReadBack::AnyOrder << 1.0;
        // What runs off the paper is on no page: the text that stands on it comes back.
        QTest::newRow("shaped text longer than the paper")
            << "DejaVu Sans" << QStringLiteral("\u0915\u093e\u0930 ").repeated(300)
            << ReadBack::OnPaper << 9.0;
        QTest::newRow("stacked marks") << "DejaVu Sans" << stacked << ReadBack::AnyOrder << 9.0;
        QTest::newRow("scripts without face")
            << "Times New Roman" << ScriptLetters << ReadBack::AnyOrder << 9.0;
        QTest::newRow("Han and private use")
            << "Times New Roman" << QStringLiteral("\u4e2d\u6587 \ue000\uf8ff \U0010fffd")
            << ReadBack::AnyOrder << 9.0;
        QTest::newRow("noncharacters")
            << "Arial" << QStringLiteral("\ufffe\uffff\U0001fffe x") << ReadBack::AnyOrder << 9.0;
        QTest::newRow("replacement itself")
            << "Times New Roman" << QStringLiteral("a\ufffdb") << ReadBack::AnyOrder << 9.0;
        QTest::newRow("mixed directions")
            << "DejaVu Sans" << QStringLiteral("Total: \u05e9\u05dc\u05d5\u05dd 123 abc")
            << ReadBack::AnyOrder << 9.0;
        QTest::newRow("emoji and joiners")
            << "DejaVu Sans"
            << QStringLiteral("\U0001f600\u200d\U0001f468\ufe0f \U0001f1e8\U0001f1ff")
            << ReadBack::AnyOrder << 9.0;
        QTest::newRow("empty face name")
            << "" << QStringLiteral("Empty face 1.25") << ReadBack::InOrder << 9.0;
        QTest::newRow("blank face name")
            << "   " << QStringLiteral("Blank face 1.25") << ReadBack::InOrder << 9.0;
        QTest::newRow("unknown face")
            << "No Such Face" << QStringLiteral("Unknown 1.25") << ReadBack::InOrder << 9.0;
        QTest::newRow("face name of delimiters")
            << "(F)<o>[n]/t%#\\" << QStringLiteral("Delimited face") << ReadBack::InOrder << 9.0;
        QTest::newRow("long face name") << QStringLiteral("Face").repeated(500)
                                        << QStringLiteral("Long face") << ReadBack::InOrder << 9.0;
        QTest::newRow("face name of other scripts")
            << QStringLiteral("\u0c95\u4e2d\U0010fffd") << QStringLiteral("Odd face")
            << ReadBack::InOrder << 9.0;
        QTest::newRow("Type 1 and CFF faces")
            << "Nimbus Roman" << QStringLiteral("Nimbus \u00e9 1.25 \u0915") << ReadBack::AnyOrder
            << 9.0;
        QTest::newRow("Type 1 face names")
            << "Times" << QStringLiteral("Times 1.25 \u00e9\u0301 \u4e2d") << ReadBack::AnyOrder
            << 9.0;
        QTest::newRow("Type 1 face name with NUL")
            << QString::fromUtf8("Helvetica\0Oew", 13) << QStringLiteral("Helvetica 1.25")
            << ReadBack::InOrder << 9.0;
        QTest::newRow("Devanagari face")
            << "Lohit Devanagari" << QStringLiteral("\u0928\u092e\u0938\u094d\u0924\u0947 abc")
            << ReadBack::AnyOrder << 9.0;
    }
    void hostileTexts()
    {
        QFETCH(QString, face);
        QFETCH(QString, text);
        QFETCH(ReadBack, readBack);
        QFETCH(double, pointSize);
        PageDescription page;
        page.fontFamily = face;
        // Each its own copy, as texts read from page files are.
        const auto copy = [&text] { return QString(text.constData(), text.size()); };
        page.texts.append(pageText(20, TextAlign::Left, 400, copy()));
        page.texts.append(pageText(40, TextAlign::Right, 700, copy()));
        page.texts.append(pageText(60, TextAlign::Center, 400, copy()));
        page.texts.append(pageText(80, TextAlign::Decimal, 700, copy()));
        for (PageText& t : page.texts)
            t.pointSize = pointSize;

        const QString pdf = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())
                                               .replace(QLatin1Char(' '), QLatin1Char('-')) +
                                           QStringLiteral(".pdf"));
        Result<std::unique_ptr<PrintJob>> job =
            makePdfFilePrinter(pdf)->startJob({QString(), QStringLiteral("Texts")});
        QVERIFY2(job, qPrintable(job.error()));
        job.value()->addPage(page);
        const PrintJobResult result = job.value()->finish();
        QVERIFY2(result.outcome == PrintJobResult::Outcome::Printed, qPrintable(result.reason));

        QCOMPARE(qpdfProblems(pdf), QString());
        QCOMPARE(pdfProblems(pdf), QString());
        bool ok = false;
        const QList<quint32> glyphs = shownGlyphCodes(pdf, &ok);
        QVERIFY(ok);
        QVERIFY(!glyphs.isEmpty());
        QVERIFY2(!glyphs.contains(0u), "the page shows glyph 0 (.notdef)");

        // Text round trip: every readable character comes back, as often as it was printed
        // (four times), and in its order where the text has one reading order.
        QList<char32_t> expected;
        for (int i = 0; i < 4; ++i)
            expected.append(readable(text));
        QList<char32_t> extracted = readable(pdfPageRawText(pdf, 1));
        if (readBack == ReadBack::InOrder) {
            QCOMPARE(codes(extracted), codes(expected));
        } else if (readBack == ReadBack::OnPaper) {
            QVERIFY(!extracted.isEmpty());
            const QList<char32_t> own = readable(text);
            for (const char32_t c : std::as_const(extracted))
                QVERIFY2(own.contains(c), qPrintable(codes({c})));
        } else {
            std::sort(expected.begin(), expected.end());
            std::sort(extracted.begin(), extracted.end());
            QCOMPARE(codes(extracted), codes(expected));
        }
    }

    // A run through colvane-run whose procedure name and fields are letters of scripts that
    // may have no face, with characters no face has: it prints, and one warning event (and
    // one line on standard error) names exactly the characters without a face.
    void charactersWithoutFaceThroughColvaneRun()
    {
        const QString letters = ScriptLetters + QStringLiteral("\ue000\U0010fffd");
        QList<char32_t> withoutFace;
        for (const char32_t c : letters.toUcs4())
            if (!someFaceHas(c))
                withoutFace.append(c);
        QVERIFY(withoutFace.contains(U'\U0010FFFD'));
        std::sort(withoutFace.begin(), withoutFace.end()); // named in code point order

        QByteArray script = "[\".Open\",\"\\u0c95\\u0c95 Report\"]\n[\".XPos\",\"10\",\"1\"]\n";
        for (const char32_t c : letters.toUcs4()) {
            script += "[\".Fld\"," +
                      QJsonDocument(QJsonArray{QString::fromUcs4(&c, 1) + QStringLiteral("x")})
                          .toJson(QJsonDocument::Compact)
                          .mid(1)
                          .chopped(1) +
                      ",\"1\"]\n[\".Print\"]\n";
        }
        script += "[\".Flush\"]\n[\".Close\"]\n";
        const QString pdf = m_dir.filePath(QStringLiteral("run.pdf"));
        ColvaneRunFolders folders;
        folders.work = m_dir.path();
        folders.config = m_dir.filePath(QStringLiteral("config"));
        folders.runtime = m_dir.path();
        folders.cupsServer = m_dir.filePath(QStringLiteral("no-cups.sock"));
        const ColvaneRunResult r = runColvaneRun({QStringLiteral("--pdf"), pdf}, script, folders);
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
        QStringList warnings;
        bool printed = false;
        for (const QString& line : r.events) {
            const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
            if (event.value(QStringLiteral("event")) == QStringLiteral("warning"))
                warnings.append(event.value(QStringLiteral("text")).toString());
            printed =
                printed || (event.value(QStringLiteral("event")) == QStringLiteral("print-job") &&
                            event.value(QStringLiteral("ok")).toBool());
        }
        QVERIFY(printed);
        QCOMPARE(warnings.size(), 1);
        QStringList named;
        for (const char32_t c : std::as_const(withoutFace))
            named.append(QStringLiteral("U+%1 %2").arg(
                QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'),
                QString::fromUcs4(&c, 1)));
        QCOMPARE(warnings.first(),
                 QStringLiteral("No installed font has these characters; each prints as a "
                                "replacement mark: ") +
                     named.join(QStringLiteral(", ")));
        QCOMPARE(r.errors.count(warnings.first()), 1);
        QCOMPARE(qpdfProblems(pdf), QString());
        QVERIFY(pdfPageText(pdf, 1).contains(QStringLiteral("\u0c95\u0c95 Report")));
    }
};

QTEST_MAIN(TstPdfTexts)
#include "tst_pdftexts.moc"
