// Page files: round trip, and damaged, truncated or foreign files as error values.
#include "engine/pagefile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <limits>

using namespace colvane;

namespace {

PageDescription samplePage()
{
    PageDescription page;
    page.pageNumber = 3;
    page.fontFamily = QStringLiteral("Courier New");
    PageText t;
    t.xMm = 185;
    t.yMm = 17;
    t.widthMm = 12;
    t.align = TextAlign::Right;
    t.text = QStringLiteral("Page    3");
    page.texts.append(t);
    t = PageText{};
    t.xMm = 130;
    t.yMm = 40;
    t.align = TextAlign::Decimal;
    t.decimalStopMm = 20;
    t.weight = 700;
    t.pointSize = 7.5;
    t.text = QStringLiteral("Größe 1.25 \u20ac \U0001F600");
    page.texts.append(t);
    page.rules.append(PageRule{20, 36, 198, 36});
    page.images.append(
        PageImage{20, 16, 25, 12.5, QStringLiteral("/tmp/colvane-1-abc/picture-1.png")});
    return page;
}

// The payload with a fresh header, so that the content checks are reached past the checksum.
QByteArray withHeader(const QByteArray& payload)
{
    QByteArray out("CVPG", 4);
    char b[4];
    qToLittleEndian<quint16>(1, b);
    qToLittleEndian<quint16>(0, b + 2);
    out.append(b, 4);
    qToLittleEndian<quint32>(quint32(payload.size()), b);
    out.append(b, 4);
    qToLittleEndian<quint32>(pageFileChecksum(payload), b);
    out.append(b, 4);
    return out + payload;
}

// Payload offsets of the sample page (docs/page-file-format.md).
constexpr int PaperWidthAt = 0;
constexpr int FamilyLengthAt = 16;
constexpr int FamilyAt = 20; // "Courier New", 11 bytes
constexpr int PageNumberAt = FamilyAt + 11;
constexpr int TextCountAt = PageNumberAt + 4;
constexpr int FirstTextAt = TextCountAt + 12;
constexpr int FirstAlignAt = FirstTextAt + 5 * 8 + 2;
constexpr int FirstTextLengthAt = FirstAlignAt + 1 + 8;

QByteArray patched(QByteArray payload, int at, const QByteArray& bytes)
{
    payload.replace(at, bytes.size(), bytes);
    return payload;
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray le64(double v)
{
    char b[8];
    qToLittleEndian(v, b);
    return QByteArray(b, 8);
}

} // namespace

class TstPageFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1.cvp"));
        const PageDescription page = samplePage();
        QVERIFY(writePageFile(path, page));
        const Result<PageDescription> back = readPageFile(path);
        QVERIFY2(back.ok(), qPrintable(back.error()));
        QVERIFY(back.value() == page);
        QVERIFY(decodePage(encodePage(PageDescription{})).value() == PageDescription{});
    }

    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray good = encodePage(samplePage());
        const QByteArray payload = good.mid(16);
        QTest::newRow("empty") << QByteArray() << QStringLiteral("not a page file");
        QTest::newRow("foreign") << QByteArray("%PDF-1.4 and a lot more text")
                                 << QStringLiteral("not a page file");
        QTest::newRow("version") << QByteArray(good).replace(4, 1, "\x02")
                                 << QStringLiteral("unsupported page file version 2");
        QTest::newRow("flags") << QByteArray(good).replace(6, 1, "\x01")
                               << QStringLiteral("unknown page file flags");
        QTest::newRow("truncated") << good.left(good.size() - 1)
                                   << QStringLiteral("the file is truncated or has extra bytes");
        QTest::newRow("extra byte")
            << good + 'x' << QStringLiteral("the file is truncated or has extra bytes");
        QTest::newRow("flipped bit")
            << QByteArray(good).replace(40, 1, QByteArray(1, char(good.at(40) ^ 0x10)))
            << QStringLiteral("the checksum does not match");
        QTest::newRow("NaN paper")
            << withHeader(
                   patched(payload, PaperWidthAt, le64(std::numeric_limits<double>::quiet_NaN())))
            << QStringLiteral("the paper width is out of range");
        QTest::newRow("huge family")
            << withHeader(patched(payload, FamilyLengthAt, le32(0x7fffffff)))
            << QStringLiteral("the font family is too long");
        QTest::newRow("family past end") << withHeader(patched(payload, FamilyLengthAt, le32(1000)))
                                         << QStringLiteral("the file ends early");
        QTest::newRow("bad UTF-8")
            << withHeader(patched(payload, FamilyAt, QByteArray("\xc3\x28", 2)))
            << QStringLiteral("the font family is not valid UTF-8");
        QTest::newRow("page 0") << withHeader(patched(payload, PageNumberAt, le32(0)))
                                << QStringLiteral("the page number is out of range");
        QTest::newRow("many texts") << withHeader(patched(payload, TextCountAt, le32(0xffffffff)))
                                    << QStringLiteral("too many texts");
        QTest::newRow("ends inside a text")
            << withHeader(payload.left(FirstTextAt + 10)) << QStringLiteral("the file ends early");
        QTest::newRow("infinite x")
            << withHeader(
                   patched(payload, FirstTextAt, le64(std::numeric_limits<double>::infinity())))
            << QStringLiteral("a text position is out of range");
        QTest::newRow("negative width") << withHeader(patched(payload, FirstTextAt + 16, le64(-1)))
                                        << QStringLiteral("a text width is out of range");
        QTest::newRow("alignment")
            << withHeader(patched(payload, FirstAlignAt, QByteArray(1, '\x07')))
            << QStringLiteral("a text alignment is unknown");
        const int pathBytes = int(samplePage().images.at(0).path.toUtf8().size());
        QTest::newRow("short last text")
            << withHeader(patched(payload, int(payload.size()) - pathBytes - 4, le32(2)))
            << QStringLiteral("there are extra bytes after the page");
        QTest::newRow("text past end")
            << withHeader(patched(payload, FirstTextLengthAt, le32(5000)))
            << QStringLiteral("the file ends early");
    }
    void damaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const Result<PageDescription> page = decodePage(bytes);
        QVERIFY(!page.ok());
        QCOMPARE(page.error(), reason);
    }

    void fileErrorsNameTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("2.cvp"));
        QCOMPARE(readPageFile(path).error().left(path.size() + 30),
                 (QStringLiteral("The page file ") + path + QStringLiteral(" cannot be read: "))
                     .left(path.size() + 30));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("CVPG");
        f.close();
        QCOMPARE(readPageFile(path).error(), QStringLiteral("The page file ") + path +
                                                 QStringLiteral(" is damaged: not a page file"));
        QVERIFY(!writePageFile(dir.filePath(QStringLiteral("no/such/3.cvp")), samplePage()));
    }

    // Truncations at every length and random byte flips, with and without a matching checksum:
    // every result is a value (run this under the sanitizer build as well).
    void fuzz()
    {
        const QByteArray good = encodePage(samplePage());
        for (qsizetype n = 0; n < good.size(); ++n) {
            QVERIFY(!decodePage(good.left(n)).ok());
            QVERIFY(!decodePage(withHeader(good.mid(16).left(qMax<qsizetype>(0, n - 16)))).ok());
        }
        QRandomGenerator random(20261217);
        int accepted = 0;
        for (int round = 0; round < 20000; ++round) {
            QByteArray payload = good.mid(16);
            const int flips = 1 + int(random.bounded(4));
            for (int i = 0; i < flips; ++i) {
                const int at = int(random.bounded(int(payload.size())));
                payload[at] = char(payload.at(at) ^ (1 << random.bounded(8)));
            }
            const Result<PageDescription> page = decodePage(withHeader(payload));
            if (page.ok()) {
                ++accepted; // a flip inside a number or text may still make a valid page
                QVERIFY(decodePage(encodePage(page.value())).ok());
            }
            QByteArray raw = good;
            raw[int(random.bounded(int(raw.size())))] ^= char(1 << random.bounded(8));
            QVERIFY(!decodePage(raw).ok() || raw == good);
        }
        QVERIFY(accepted < 20000);
    }
};

QTEST_GUILESS_MAIN(TstPageFile)
#include "tst_pagefile.moc"
