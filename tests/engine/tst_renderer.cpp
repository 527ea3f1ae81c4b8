// SPDX-License-Identifier: MIT
// The renderer: ink where rules and aligned texts must be, decimal alignment by numbers,
// typeface substitution, and drawing from several threads at once.
#include "engine/renderer.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

using namespace colvane;

namespace {

constexpr double PixelsPerMm = 4.0; // about 100 dots per inch

QImage renderAt(const PageDescription& page)
{
    QImage image(qRound(page.paperMm.width() * PixelsPerMm),
                 qRound(page.paperMm.height() * PixelsPerMm), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderPage(
        painter, page,
        QRectF(0, 0, page.paperMm.width() * PixelsPerMm, page.paperMm.height() * PixelsPerMm));
    return image;
}

// Dark pixels in the window given in form millimetres.
int inkIn(const QImage& image, double x1Mm, double y1Mm, double x2Mm, double y2Mm)
{
    int ink = 0;
    for (int y = int(y1Mm * PixelsPerMm); y < int(y2Mm * PixelsPerMm); ++y)
        for (int x = int(x1Mm * PixelsPerMm); x < int(x2Mm * PixelsPerMm); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

PageText text(double xMm, double yMm, double widthMm, TextAlign align, const QString& s)
{
    return PageText{.xMm = xMm, .yMm = yMm, .widthMm = widthMm, .align = align, .text = s};
}

// Whether some installed face has a glyph for `c`.
bool someFaceHas(char32_t c)
{
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.cbegin(), families.cend(), [c](const QString& family) {
        return QRawFont::fromFont(QFont(family)).supportsCharacter(uint(c));
    });
}

// The first of these that no installed face has: a plane-16 private use character, a Basic
// Multilingual Plane one, an unassigned code point, one that no font shapes. 0 when every
// candidate has a face.
char32_t characterWithoutFace()
{
    for (const char32_t c : {U'\U0010FFFD', U'\U000F0000', U'\uE000', U'\u0378', U'\u0C95'})
        if (!someFaceHas(c))
            return c;
    return 0;
}

} // namespace

class TstRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFontDatabase::families().contains(QStringLiteral("Liberation Serif")))
            QSKIP("fonts-liberation is not installed (scripts/setup.sh installs it)");
    }

    void inkWhereItBelongs()
    {
        PageDescription page;
        page.rules.append(PageRule{20, 36, 198, 36});
        page.texts.append(text(160, 267, 33, TextAlign::Right, QStringLiteral("BotRight")));
        page.texts.append(text(20, 10, 173, TextAlign::Center, QStringLiteral("HEAD")));
        const QImage image = renderAt(page);
        QVERIFY(inkIn(image, 25, 35.5, 190, 36.6) > 600); // the rule, one pixel high
        QCOMPARE(inkIn(image, 25, 37, 190, 40), 0);
        QCOMPARE(inkIn(image, 199, 35, 206, 37), 0);     // ends at 198
        QVERIFY(inkIn(image, 183, 267, 193, 271) > 20);  // right-aligned: ink just before 193
        QCOMPARE(inkIn(image, 193.5, 266, 206, 272), 0); // ... and none after it
        QCOMPARE(inkIn(image, 20, 266, 170, 272), 0);    // nothing at the box's left
        QVERIFY(inkIn(image, 100, 10, 113, 13) > 10);    // centred across 20 to 193
        QCOMPARE(inkIn(image, 20, 9, 95, 14), 0);
        QCOMPARE(inkIn(image, 20, 5, 200, 10), 0); // the box's top is the line's top
    }

    void decimalAlignment()
    {
        QImage device(10, 10, QImage::Format_RGB32);
        const QStringList values{QStringLiteral("1.5"), QStringLiteral("123.25"),
                                 QStringLiteral("7"), QStringLiteral("R1,000,000.00"),
                                 QStringLiteral("\u65e5 12.5")}; // the last needs a fallback face
        QList<double> points;
        double stopPx = 0;
        for (const QString& value : values) {
            PageText t = text(130, 40, 0, TextAlign::Decimal, value);
            t.decimalStopMm = 20;
            const TextPlacement p = placeText(t, QStringLiteral("Times New Roman"), PixelsPerMm,
                                              QPointF(5, 7), &device);
            stopPx = 5 + 150 * PixelsPerMm;
            QCOMPARE(p.rect.top(), 7 + 40 * PixelsPerMm);
            const QFontMetricsF fm(p.font, &device); // the target's metrics, within hinting
            QVERIFY(qAbs(p.rect.width() - fm.horizontalAdvance(value)) < 0.05 * p.rect.width() + 1);
            QVERIFY(p.rect.width() > 0);
            QVERIFY(qAbs(p.baseline.y() - p.rect.top() - fm.ascent()) < 1);
            if (value.contains(QLatin1Char('.'))) {
                points << p.decimalPointX;
                QVERIFY(p.decimalPointX > p.rect.left() && p.decimalPointX < p.rect.right());
            } else {
                QCOMPARE(p.rect.right(), stopPx); // "7" ends at the stop
                QVERIFY(qIsNaN(p.decimalPointX));
            }
        }
        QCOMPARE(points.size(), 4);
        for (double x : points)
            QCOMPARE(x, stopPx);
    }

    void fontSizesFollowTheScale()
    {
        QImage device(10, 10, QImage::Format_RGB32);
        PageText t = text(0, 0, 0, TextAlign::Left, QStringLiteral("Invoice No"));
        t.weight = 700;
        const TextPlacement small = placeText(t, QStringLiteral("Times New Roman"), 2, {}, &device);
        const TextPlacement large = placeText(t, QStringLiteral("Times New Roman"), 8, {}, &device);
        QCOMPARE(small.font.family(), QStringLiteral("Liberation Serif"));
        QCOMPARE(small.font.weight(), QFont::Bold);
        QVERIFY(qAbs(large.rect.width() / small.rect.width() - 4) < 0.3);
        // 9 pt is 9/72 inch, 3.125 form millimetres: a line a little taller than that.
        QVERIFY(large.rect.height() > 3.1 * 8 && large.rect.height() < 4.2 * 8);
    }

    void substitutes_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("used");
        QTest::newRow("Times New Roman") << "Times New Roman"
                                         << "Liberation Serif";
        QTest::newRow("Arial") << "Arial"
                               << "Liberation Sans";
        QTest::newRow("Courier New") << "Courier New"
                                     << "Liberation Mono";
        QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                       << "Liberation Sans";
        QTest::newRow("other") << "DejaVu Sans"
                               << "DejaVu Sans";
    }
    void substitutes()
    {
        QFETCH(QString, family);
        QFETCH(QString, used);
        QCOMPARE(substituteFamily(family), used);
    }

    void missingImageDrawsNothing()
    {
        PageDescription page;
        page.images.append(PageImage{20, 16, 10, 10, QStringLiteral("/nonexistent/picture.png")});
        QCOMPARE(inkIn(renderAt(page), 0, 0, 206, 292), 0);
    }

    void imageFillsItsBox()
    {
        QTemporaryDir dir;
        QImage black(10, 10, QImage::Format_RGB32);
        black.fill(Qt::black);
        const QString path = dir.filePath(QStringLiteral("black.png"));
        QVERIFY(black.save(path));
        PageDescription page;
        page.images.append(PageImage{20, 16, 30, 12, path});
        const QImage image = renderAt(page);
        QCOMPARE(inkIn(image, 20.5, 16.5, 49.5, 27.5), int(29 * 4) * int(11 * 4));
        QCOMPARE(inkIn(image, 51, 16, 60, 28), 0);
        QCOMPARE(inkIn(image, 20, 29, 50, 32), 0);
    }

    void pdfTarget()
    {
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        {
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(600);
            PageDescription page;
            page.texts.append(text(20, 10, 173, TextAlign::Center, QStringLiteral("HEAD....")));
            page.texts.append(text(20, 40, 0, TextAlign::Left, QStringLiteral("\u65e5 fallback")));
            page.rules.append(PageRule{20, 36, 198, 36});
            QPainter painter(&writer);
            const double dotsPerFormMm = writer.resolution() / 25.0;
            renderPage(painter, page,
                       QRectF(0, 0, page.paperMm.width() * dotsPerFormMm,
                              page.paperMm.height() * dotsPerFormMm));
        }
        const QByteArray pdf = buffer.data();
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.contains("LiberationSerif"));
    }

    // Texts of scripts that reorder, join or combine are shaped in their reading order: the
    // first character's glyph stands where the script starts a line, joined letters take
    // their joined forms, marks sit on their base, and alignment applies to the shaped text.
    void shapedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("joined");
        QTest::newRow("Hebrew") << QStringLiteral("שלום עולם") << true << false;
        QTest::newRow("Arabic") << QStringLiteral("سلام عليكم") << true << true;
        QTest::newRow("Devanagari") << QStringLiteral("नमस्ते दुनिया") << false << true;
        QTest::newRow("combining accent")
            << QStringLiteral("Cafe\u0301 ole\u0301") << false << false;
    }
    void shapedTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, joined);
        if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
            QSKIP("fonts-dejavu-core is not installed (scripts/setup.sh installs it)");
        QVERIFY(needsShaping(text));

        PageDescription page;
        page.fontFamily = QStringLiteral("DejaVu Sans");
        page.texts.append(::text(20, 40, 100, TextAlign::Right, text));
        QImage device(10, 10, QImage::Format_RGB32);
        const QRectF sheet(0, 0, page.paperMm.width() * PixelsPerMm,
                           page.paperMm.height() * PixelsPerMm);
        const QList<PlacedRun> runs = layoutTexts(page, sheet, &device);
        QVERIFY(!runs.isEmpty());
        QList<quint32> glyphs;
        QList<QPointF> positions;
        QStringList shown;
        double right = 0;
        for (const PlacedRun& run : runs) {
            QVERIFY(run.shaped);
            QCOMPARE(run.text, text);
            QCOMPARE(run.glyphTexts.size(), run.glyphs.size());
            glyphs.append(run.glyphs);
            positions.append(run.positions);
            shown.append(run.glyphTexts);
            const QList<QPointF> advances =
                run.font.advancesForGlyphIndexes(run.glyphs, QRawFont::UseDesignMetrics);
            for (qsizetype i = 0; i < advances.size(); ++i)
                right = std::max(right, run.positions.at(i).x() + advances.at(i).x());
        }
        // Every character is shown by some glyph, in the text's order when read.
        QCOMPARE(shown.join(QString()).size(), text.size());
        // Right alignment applies to the shaped text: it ends at the box's right edge.
        QVERIFY2(std::abs(right - 120 * PixelsPerMm) < 0.5, qPrintable(QString::number(right)));

        // The first character's glyph stands where the script starts a line: rightmost for a
        // right-to-left script, leftmost otherwise.
        qsizetype firstGlyph = -1;
        for (qsizetype i = 0; i < shown.size() && firstGlyph < 0; ++i)
            if (shown.at(i).startsWith(text.at(0)))
                firstGlyph = i;
        QVERIFY(firstGlyph >= 0);
        double minX = positions.first().x(), maxX = minX;
        for (const QPointF& p : std::as_const(positions)) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
        }
        QCOMPARE(positions.at(firstGlyph).x(), rightToLeft ? maxX : minX);

        // Joined scripts take other glyphs than their letters alone (contextual forms,
        // conjuncts); marks sit on their base instead of after it.
        const QRawFont face = runs.first().font;
        const QList<quint32> alone = face.glyphIndexesForString(text);
        if (joined)
            QVERIFY(glyphs.size() != alone.size() ||
                    !std::is_permutation(glyphs.cbegin(), glyphs.cend(), alone.cbegin()));
        if (!rightToLeft && !joined) {
            // "Café": no more width than the letters without the mark.
            const QString bare = QString(text).remove(QChar(0x0301));
            PageDescription plain = page;
            plain.texts.first().text = bare;
            plain.texts.first().align = TextAlign::Left;
            page.texts.first().align = TextAlign::Left;
            const TextPlacement marked =
                placeText(page.texts.first(), page.fontFamily, PixelsPerMm, {}, &device);
            const TextPlacement unmarked =
                placeText(plain.texts.first(), page.fontFamily, PixelsPerMm, {}, &device);
            QVERIFY(std::abs(marked.rect.width() - unmarked.rect.width()) < 0.5);
        }
    }

    // One letter of scripts whose faces may be missing, characters of the private use areas
    // and unassigned ones: the layout gives runs only in real faces, never glyph 0 (.notdef);
    // a character that some face has is drawn by such a face, one that none has by a visible
    // replacement mark, and the layout names it among the characters without a face.
    void charactersWithoutFace_data()
    {
        QTest::addColumn<QString>("character");
        const auto row = [](const char* name, char32_t c) {
            QTest::newRow(name) << QString::fromUcs4(&c, 1);
        };
        row("Kannada", U'\u0C95');
        row("Telugu", U'\u0C15');
        row("Tamil", U'\u0B95');
        row("Bengali", U'\u0995');
        row("Gujarati", U'\u0A95');
        row("Gurmukhi", U'\u0A15');
        row("Malayalam", U'\u0D15');
        row("Odia", U'\u0B15');
        row("Sinhala", U'\u0D9A');
        row("Syriac", U'\u0710');
        row("Khmer", U'\u1780');
        row("Han", U'\u4E2D');
        row("private use", U'\uE000');
        row("plane 16", U'\U0010FFFD');
        row("unassigned", U'\u0378');
        row("emoji", U'\U0001F600');
        row("Devanagari", U'\u0915');
        row("no face at all", characterWithoutFace());
    }
    void charactersWithoutFace()
    {
        QFETCH(QString, character);
        const char32_t c = character.toUcs4().value(0);
        QVERIFY2(c != 0, "every candidate character has an installed face");
        const bool hasFace = someFaceHas(c);
        if (QByteArray(QTest::currentDataTag()) == "no face at all")
            QVERIFY(!hasFace);

        PageDescription page;
        page.texts.append(text(20, 40, 0, TextAlign::Left, character));
        page.texts.append(
            text(20, 60, 0, TextAlign::Left,
                 QStringLiteral("ab") + character + character + QStringLiteral("cd")));
        page.texts.append(
            text(20, 80, 100, TextAlign::Right, character + QStringLiteral("\u0301")));
        (void)takeCharactersWithoutFace();
        QImage device(10, 10, QImage::Format_RGB32);
        const QRectF sheet(0, 0, page.paperMm.width() * PixelsPerMm,
                           page.paperMm.height() * PixelsPerMm);
        const QList<PlacedRun> runs = layoutTexts(page, sheet, &device);
        int shownBy = 0; // glyphs of a face that has the character, or replacement marks
        for (const PlacedRun& run : runs) {
            QVERIFY(run.font.isValid());
            QVERIFY(!run.font.fontTable("head").isEmpty()); // a real face, not a stand-in
            QVERIFY(!run.font.familyName().isEmpty());
            QVERIFY(!run.glyphs.contains(0u));
            QCOMPARE(run.positions.size(), run.glyphs.size());
            if (run.shaped)
                QCOMPARE(run.glyphTexts.size(), run.glyphs.size());
            const quint32 own = run.font.glyphIndexesForString(character).value(0);
            const quint32 mark =
                run.font.glyphIndexesForString(QString(QChar::ReplacementCharacter)).value(0);
            for (const quint32 glyph : run.glyphs)
                shownBy += hasFace ? (run.font.supportsCharacter(uint(c)) && glyph == own)
                                   : (glyph == mark && mark != 0);
        }
        QVERIFY2(shownBy >= 4, qPrintable(QString::number(shownBy)));
        const QList<char32_t> missing = takeCharactersWithoutFace();
        QCOMPARE(missing.contains(c), !hasFace);
        QVERIFY(takeCharactersWithoutFace().isEmpty()); // taking them empties the list

        // The screen shows ink where the character stands.
        const QImage image = renderAt(page);
        QVERIFY(inkIn(image, 20, 40, 30, 50) > 0);
    }

    // On a sheet so small that no face can be drawn (a far-off thumbnail), texts give no run
    // in a stand-in face and no character is called missing.
    void textsTooSmallForAnyFace()
    {
        PageDescription page;
        page.texts.append(text(20, 40, 0, TextAlign::Left, QStringLiteral("Invoice 42")));
        page.texts.append(text(20, 50, 0, TextAlign::Left, QStringLiteral("\u4e2d \u0c95 \u05e9")));
        (void)takeCharactersWithoutFace();
        QImage device(10, 10, QImage::Format_RGB32);
        const double pixelsPerMm = 0.1;
        const QList<PlacedRun> runs = layoutTexts(
            page,
            QRectF(0, 0, page.paperMm.width() * pixelsPerMm, page.paperMm.height() * pixelsPerMm),
            &device);
        for (const PlacedRun& run : runs) {
            QVERIFY(!run.font.fontTable("head").isEmpty());
            QVERIFY(!run.glyphs.contains(0u));
        }
        QVERIFY(takeCharactersWithoutFace().isEmpty());
    }

    void simpleTextsKeepTheFastPath()
    {
        PageDescription page;
        page.texts.append(text(20, 40, 0, TextAlign::Left, QStringLiteral("Invoice 42")));
        page.texts.append(
            text(20, 50, 0, TextAlign::Left, QStringLiteral("Žluťoučký kůň € Ωμέγα")));
        QImage device(10, 10, QImage::Format_RGB32);
        const QList<PlacedRun> runs = layoutTexts(
            page,
            QRectF(0, 0, page.paperMm.width() * PixelsPerMm, page.paperMm.height() * PixelsPerMm),
            &device);
        QCOMPARE(runs.size(), 1); // one run for the one face
        QVERIFY(!runs.first().shaped);
        QCOMPARE(runs.first().text, QStringLiteral("Invoice 42Žluťoučký kůň € Ωμέγα"));
        QCOMPARE(runs.first().glyphs.size(), runs.first().text.size());
    }

    // Texts of two faces in turn, and a shaped text of the first face between them: each
    // face's simple run holds its own texts only, in page order, each glyph where its text's
    // span says, and nothing of the shaped text.
    void simpleRunsHoldTheirFacesTexts()
    {
        PageDescription page;
        const QStringList texts = {QStringLiteral("Invoice 42"), QStringLiteral("Total"),
                                   QStringLiteral("\u05e9\u05dc\u05d5\u05dd"),
                                   QStringLiteral("Amount 7.50"), QStringLiteral("Due")};
        for (qsizetype i = 0; i < texts.size(); ++i) {
            PageText t = text(20, 40 + 10 * double(i), 0, TextAlign::Left, texts.at(i));
            t.weight = i % 2 ? 700 : 400;
            page.texts.append(t);
        }
        QImage device(10, 10, QImage::Format_RGB32);
        const QList<PlacedRun> runs = layoutTexts(
            page,
            QRectF(0, 0, page.paperMm.width() * PixelsPerMm, page.paperMm.height() * PixelsPerMm),
            &device);
        QVERIFY(runs.size() >= 2);
        const struct
        {
            QString text;
            QList<int> texts;
        } expected[] = {{texts.at(0) + texts.at(4), {0, 4}}, {texts.at(1) + texts.at(3), {1, 3}}};
        for (int r = 0; r < 2; ++r) {
            const PlacedRun& run = runs.at(r);
            QVERIFY(!run.shaped);
            QCOMPARE(run.text, expected[r].text);
            QCOMPARE(run.glyphs.size(), run.text.size());
            QCOMPARE(run.positions.size(), run.text.size());
            QCOMPARE(run.advances.size(), run.text.size());
            QCOMPARE(run.textSpans.size(), expected[r].texts.size());
            qsizetype first = 0;
            for (qsizetype s = 0; s < run.textSpans.size(); ++s) {
                const int t = expected[r].texts.at(s);
                QCOMPARE(run.textSpans.at(s).text, t);
                QCOMPARE(run.textSpans.at(s).firstGlyph, first);
                // Each text starts on its own line, at its box's left edge.
                QVERIFY(qAbs(run.positions.at(first).x() - 20 * PixelsPerMm) < 1e-9);
                QVERIFY(run.positions.at(first).y() > (40 + 10 * t) * PixelsPerMm);
                QVERIFY(run.positions.at(first).y() < (50 + 10 * t) * PixelsPerMm);
                first += page.texts.at(t).text.size();
            }
            QVERIFY(!run.glyphs.contains(0u));
        }
        for (qsizetype r = 2; r < runs.size(); ++r) {
            QVERIFY(runs.at(r).shaped);
            QCOMPARE(runs.at(r).textSpans.first().text, 2);
        }
    }

    // Several threads, each with its own painter, give the very same pixels.
    void concurrentDrawing()
    {
        PageDescription page;
        page.rules.append(PageRule{20, 36, 198, 36});
        for (int i = 0; i < 60; ++i) {
            const int row = i / 4; // four texts a line
            page.texts.append(text(20 + (i % 4) * 40, 40 + row * 4, 30, TextAlign(i % 3),
                                   QStringLiteral("Field - %1 123.45").arg(i)));
        }
        const QImage expected = renderAt(page);
        QList<int> jobs(32);
        const QList<bool> same =
            QtConcurrent::blockingMapped(jobs, [&](int) { return renderAt(page) == expected; });
        QVERIFY(!same.contains(false));
    }
};

QTEST_MAIN(TstRenderer)
#include "tst_renderer.moc"
