// SPDX-License-Identifier: MIT
// Page files: round trip, and damaged, truncated or foreign files as error values.
#include "engine/pagefile.h"
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace colvane;

namespace {

// The page that most tests here start from. Its values lie inside the page limits, so it reads
// back equal without clamping. The payload offsets below depend on its contents: the family must
// stay 11 bytes long, the "Page    3" text must stay first, and the picture's alternative text
// must stay the last thing in the payload. The second text brings 2-, 3- and 4-byte UTF-8
// characters into the round trip.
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
    t.role = TextRole::PageNumber;
    page.texts.append(t);
    t = PageText{};
    t.xMm = 130;
    t.yMm = 40;
    t.align = TextAlign::Decimal;
    t.decimalStopMm = 20;
    t.weight = 700;
    t.pointSize = 7.5;
    t.text = QStringLiteral("Größe 1.25 \u20ac \U0001F600");
    t.role = TextRole::Detail;
    t.column = 3;
    t.row = 7;
    page.texts.append(t);
    page.rules.append(PageRule{20, 36, 198, 36});
    page.images.append(PageImage{20, 16, 25, 12.5,
                                 QStringLiteral("/tmp/colvane-1-abc/picture-1.png"),
                                 QStringLiteral("Kovo logo")});
    return page;
}

// Bytes before the payload in the files the writer makes (version 3, with the run identity).
constexpr int HeaderBytes = 24;

// The payload with a fresh header of the version written (run identity 0), so that the
// content checks are reached past the checksum.
QByteArray withHeader(const QByteArray& payload)
{
    // The header holds the magic at 0, the version at 4, the flags at 6, the payload size at 8,
    // the checksum at 12 and the run identity at 16. The size counts the payload alone, while the
    // checksum also covers the eight bytes of the run identity, so the two are taken from
    // different byte arrays.
    QByteArray out("CVPG", 4);
    char b[4];
    qToLittleEndian<quint16>(3, b);
    qToLittleEndian<quint16>(0, b + 2);
    out.append(b, 4);
    const QByteArray checked = QByteArray(8, '\0') + payload;
    qToLittleEndian<quint32>(quint32(payload.size()), b);
    out.append(b, 4);
    qToLittleEndian<quint32>(pageFileChecksum(checked), b);
    out.append(b, 4);
    return out + checked;
}

// Payload offsets of the sample page (docs/page-file-format.md).
constexpr int PaperWidthAt = 0;
// The offsets from here on are chained, so a change to one field's size moves all that follow: the
// page number is at 20 + 11 = 31, the text count at 35 and the first text at 47.
constexpr int FamilyLengthAt = 16;
constexpr int FamilyAt = 20; // "Courier New", 11 bytes
constexpr int PageNumberAt = FamilyAt + 11;
constexpr int TextCountAt = PageNumberAt + 4;
constexpr int FirstTextAt = TextCountAt + 12;
// Five 8-byte numbers and two more bytes come before the alignment, which puts it at 47 + 42 = 89.
// The decimal stop's 8 bytes follow it, so the role is at 98, the column at 99, the row at 101 and
// the text's length at 105.
constexpr int FirstAlignAt = FirstTextAt + 5 * 8 + 2;
constexpr int FirstRoleAt = FirstAlignAt + 1 + 8;
constexpr int FirstColumnAt = FirstRoleAt + 1;
constexpr int FirstRowAt = FirstColumnAt + 2;
constexpr int FirstTextLengthAt = FirstRowAt + 4;

// Overwrites as many bytes as it is given, so the payload keeps its length and the offsets of
// later fields stay valid. The payload is taken by value, which leaves the caller's good copy for
// the next row.
QByteArray patched(QByteArray payload, int at, const QByteArray& bytes)
{
    payload.replace(at, bytes.size(), bytes);
    return payload;
}

// The parameter type fixes the width: an int such as 1000 becomes a quint32 first, so four bytes
// come out whatever integer type the caller writes.
QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// Stores the bits of the double unchanged, which lets a row plant NaN, infinity or a negative
// number in a page that the writer itself would have clamped.
QByteArray le64(double v)
{
    char b[8];
    qToLittleEndian(v, b);
    return QByteArray(b, 8);
}

// The number of `page` that a row of the limits table names.
double& fieldOf(PageDescription& page, const QString& name)
{
    // Gives the function something to return after qFatal, which ends the program. A misspelt
    // field name in the table therefore stops the test run instead of testing nothing.
    static double none = 0;
    if (name == QLatin1String("text x"))
        return page.texts[0].xMm;
    if (name == QLatin1String("text y"))
        return page.texts[0].yMm;
    if (name == QLatin1String("text width"))
        return page.texts[0].widthMm;
    if (name == QLatin1String("point size"))
        return page.texts[0].pointSize;
    // The decimal stop comes from the second text, the one with decimal alignment. The other text
    // fields come from the first.
    if (name == QLatin1String("decimal stop"))
        return page.texts[1].decimalStopMm;
    if (name == QLatin1String("rule x2"))
        return page.rules[0].x2Mm;
    if (name == QLatin1String("image x"))
        return page.images[0].xMm;
    if (name == QLatin1String("image width"))
        return page.images[0].widthMm;
    qFatal("no field %s", qPrintable(name));
    return none;
}

// Real infinity, not a large finite number: it has to be clamped to the limit like an ordinary
// value that is too big.
constexpr double Huge = std::numeric_limits<double>::infinity();

// CRC-32 (IEEE, reflected) bit by bit, as its definition reads.
quint32 bitwiseCrc32(QByteArrayView bytes)
{
    // Starting from all ones and inverting at the end makes the checksum of no bytes 0, as
    // checksumIsCrc32 expects: the loop does not run, and 0xFFFFFFFF ^ 0xFFFFFFFF is 0. Each step
    // of the inner loop shifts out the lowest bit and applies the reflected polynomial if that bit
    // was 1.
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with "_data" adds, and
// QFETCH picks up the row's columns. The tests go in at two levels: writePageFile and readPageFile
// for what concerns files, encodePage and decodePage for what concerns bytes alone. The class has
// no fields, and a test that needs files makes its own folder or small disk, so the tests do not
// depend on their order.
class TstPageFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Covers the path through a file for the sample page and the path through bytes for an empty
    // page and a page-count text. Comparing whole pages means that a field which the comparison
    // covers but the format loses shows up here.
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

        PageDescription counted = samplePage(); // a page-count picture keeps its flag
        counted.texts[0].text = QStringLiteral("pPage <<<#p of <<<#n");
        // The flag has to survive on its own: the text looks like a picture with placeholders, but
        // the comparison below fails if the flag is not stored with it. The description must show
        // it as well.
        counted.texts[0].pageCount = true;
        const Result<PageDescription> countedBack = decodePage(encodePage(counted));
        QVERIFY2(countedBack.ok(), qPrintable(countedBack.error()));
        QVERIFY(countedBack.value() == counted);
        QVERIFY(describePage(counted).contains(QStringLiteral(" pagecount 'pPage <<<#p of")));
    }

    // What the writer stores, the reader takes back: a value beyond the limits is clamped,
    // by the same rule for page files and for pages that go straight to a job.
    void writtenPagesReadBack_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("readBack");
        // Being a double, it turns each sum below into floating-point arithmetic, so 2147483647 +
        // margin does not overflow an int. It also shifts the edge cases: 99981 + 20 is 100001,
        // just past the limit, and -100021 + 20 is -100001, just past the other one.
        const double margin = 20; // the detail area's left edge
        QTest::newRow("XPos 100000") << "text x" << 100000 + margin << 100000.0;
        QTest::newRow("XPos 99981") << "text x" << 99981 + margin << 100000.0;
        QTest::newRow("XPos -100021") << "text x" << -100021 + margin << -100000.0;
        QTest::newRow("XPos 2147483647") << "text x" << 2147483647 + margin << 100000.0;
        // NaN is neither above nor below a limit, so clamping needs a rule of its own for it: it
        // is stored as 0. Left as NaN, it would also make the page comparisons in the test fail,
        // because NaN is not equal to itself.
        QTest::newRow("NaN y") << "text y" << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("infinite width") << "text width" << Huge << 100000.0;
        // The lower limit of a point size is 0.1, not 0 or the negative position limit, so a size
        // of zero is raised.
        QTest::newRow("point size 0") << "point size" << 0.0 << 0.1;
        QTest::newRow("decimal stop -1e300") << "decimal stop" << -1e300 << -100000.0;
        QTest::newRow("rule end far left") << "rule x2" << -Huge << -100000.0;
        QTest::newRow("logo XPos 100000") << "image x" << 100000 + margin << 100000.0;
        QTest::newRow("logo Width 100001") << "image width" << 100001.0 << 100000.0;
        QTest::newRow("inside the limits") << "text x" << -99999.5 << -99999.5;
    }
    void writtenPagesReadBack()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(double, readBack);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1.cvp"));
        PageDescription page = samplePage();
        fieldOf(page, field) = value;
        QVERIFY(writePageFile(path, page));
        const Result<PageDescription> back = readPageFile(path);
        QVERIFY2(back.ok(), qPrintable(back.error()));
        // A copy, because fieldOf needs a page it can return a changeable reference into, and
        // because the page is fitted again below.
        PageDescription read = back.value();
        QCOMPARE(fieldOf(read, field), readBack);
        // Fitting the original in memory must give what the writer stored. This holds the two
        // paths together: a page sent straight to a job and one read back from its file are the
        // same.
        fitToPageLimits(page);
        QVERIFY(page == read);
        // Fitting a page a second time must change nothing, so a page read from a file can be
        // fitted again without harm.
        fitToPageLimits(read);
        QVERIFY(page == read);
    }

    // A text longer than a page holds keeps the part that its alignment shows, whole characters.
    void longTextsKeepWhatTheyShow_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("dotAt");
        // With the S and the E added, the text is 20003 units long and its point stands at index
        // 10001, the exact middle. A cut around the centre and a cut around the point therefore
        // both leave the point at half the limit.
        const QString n = QString(10000, u'a') + u'.' + QString(10000, u'b');
        const QString plain = u'S' + n + u'E';
        const QString noDot = QStringLiteral("S") + QString(20000, u'c') + u'E';
        // Each smiley takes two UTF-16 units, so a cut at a fixed number of units can fall inside
        // one. The extra 'x' in front of some rows shifts the pairs by one unit. These rows give
        // no head or tail, and the check for valid UTF-16 does the work.
        QString smileys;
        for (int i = 0; i < 5000; ++i)
            smileys += QStringLiteral("\U0001F600");
        const int half = pagelimits::MaxTextUnits / 2;
        QTest::newRow("left: the start") << int(TextAlign::Left) << plain << "Saaa"
                                         << "aaa" << -1;
        QTest::newRow("right: the end") << int(TextAlign::Right) << plain << "bbb"
                                        << "bbE" << -1;
        QTest::newRow("centred: the middle") << int(TextAlign::Center) << plain << "aaa"
                                             << "bbb" << half;
        QTest::newRow("decimal: around the point") << int(TextAlign::Decimal) << plain << "aaa"
                                                   << "bbb" << half;
        QTest::newRow("decimal without a point: the end")
            << int(TextAlign::Decimal) << noDot << "ccc"
            << "ccE" << -1;
        QTest::newRow("left, surrogate pairs") << int(TextAlign::Left) << smileys << ""
                                               << "" << -1;
        QTest::newRow("right, surrogate pairs")
            << int(TextAlign::Right) << QString(u'x' + smileys) << ""
            << "" << -1;
        QTest::newRow("centred, surrogate pairs")
            << int(TextAlign::Center) << QString(u'x' + smileys) << ""
            << "" << -1;
        // The limit counts UTF-16 units, not bytes: each of these characters is one unit but two
        // bytes in UTF-8.
        QTest::newRow("200 KB field")
            << int(TextAlign::Left) << QString(200 * 1024, u'\u00e9') << "\u00e9"
            << "\u00e9" << -1;
    }
    void longTextsKeepWhatTheyShow()
    {
        QFETCH(int, align);
        QFETCH(QString, text);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(int, dotAt);
        PageDescription page = samplePage();
        page.texts[0].align = TextAlign(align);
        page.texts[0].text = text;
        const Result<PageDescription> back = decodePage(encodePage(page));
        QVERIFY2(back.ok(), qPrintable(back.error()));
        const QString cut = back.value().texts[0].text;
        QVERIFY(cut.size() <= pagelimits::MaxTextUnits);
        // One unit less than the limit is allowed, because a surrogate pair that straddles the cut
        // is dropped whole rather than halved.
        QVERIFY(cut.size() >= pagelimits::MaxTextUnits - 1);
        QVERIFY(cut.isValidUtf16());
        QVERIFY(cut.startsWith(head));
        QVERIFY(cut.endsWith(tail));
        if (dotAt >= 0)
            QCOMPARE(cut.indexOf(u'.'), dotAt);
        // The encoder and fitToPageLimits must cut at the same place, or a printed page would show
        // other text than its page file.
        fitToPageLimits(page);
        QCOMPARE(page.texts[0].text, cut);
    }

    // A writer that keeps one buffer for page after page writes each page whole and nothing of
    // the one before: pages of every size, in both orders, with texts beyond ASCII (a lone
    // surrogate is stored as "?"), over-long ones, a family and a picture path beyond ASCII.
    void aReusedBufferWritesEachPageWhole()
    {
        PageDescription mixed = samplePage();
        mixed.fontFamily = QStringLiteral("Tim\u00e9s");
        mixed.images[0].path = QStringLiteral("/tmp/colvane-1-abc/b\u00eeld.png");
        PageText t = mixed.texts[0];
        // The lone surrogate has no UTF-8 form, so this text cannot read back equal. It becomes
        // the third text of the page, at index 2, and the over-long one after it is at index 3.
        // Both are looked up by these numbers at the end of the test.
        t.text = QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("c");
        mixed.texts.append(t);
        t.text = QString(5000, u'x') + QStringLiteral("\u00e9");
        mixed.texts.append(t);
        PageDescription large = samplePage();
        for (int i = 0; i < 3000; ++i) {
            t.text = QStringLiteral("INV%1 \u20ac").arg(i);
            large.texts.append(t);
        }
        // The order makes the buffer grow, shrink to the sample page and then to an empty page,
        // and grow again. Bytes left over from the large page would show in the two small files
        // after it.
        const PageDescription pages[] = {mixed, large, samplePage(), PageDescription{},
                                         large, mixed};
        QTemporaryDir dir;
        QByteArray buffer;
        int n = 0;
        for (const PageDescription& page : pages) {
            const QString path = dir.filePath(QStringLiteral("%1.cvp").arg(++n));
            QVERIFY(writePageFile(path, page, buffer));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // encodePage is called without the shared buffer and so gives the bytes to compare
            // with. The hex form keeps a failure readable, since the data is binary.
            QCOMPARE(file.readAll().toHex(), encodePage(page).toHex());
            const Result<PageDescription> back = readPageFile(path);
            QVERIFY2(back.ok(), qPrintable(back.error()));
            // The number of texts is compared instead of the whole page, because the mixed page is
            // changed by writing: its lone surrogate becomes "?" and its long text is cut.
            QCOMPARE(back.value().texts.size(), page.texts.size());
        }
        const Result<PageDescription> back = readPageFile(dir.filePath(QStringLiteral("1.cvp")));
        QCOMPARE(back.value().texts.at(2).text, QStringLiteral("ab?c"));
        QCOMPARE(back.value().fontFamily, mixed.fontFamily);
        QCOMPARE(back.value().images.at(0).path, mixed.images.at(0).path);
        QCOMPARE(back.value().texts.at(3).text.size(), pagelimits::MaxTextUnits);
    }

    // The writer never writes a page that the reader refuses: too large a page is an error
    // with the reason, and no file is left.
    void tooLargePagesAreRefused_data()
    {
        QTest::addColumn<int>("texts");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<QString>("reason");
        QTest::newRow("too many texts")
            << 100001 << 1 << "the page has 100001 texts, more than the 100000 a page holds";
        // A text takes 62 bytes besides its characters: 58 up to its length field and 4 for that
        // field. With 700 characters that makes 762 bytes, and 100000 of them are 76,200,000
        // bytes, or 72.7 MiB. The number of texts is just allowed here, so the size is what the
        // page is refused for.
        QTest::newRow("over 64 MiB")
            << 100000 << 700 << "the page takes 72.7 MiB, more than the 64 MiB a page holds";
    }
    void tooLargePagesAreRefused()
    {
        QFETCH(int, texts);
        QFETCH(int, textLength);
        QFETCH(QString, reason);
        PageDescription page;
        const PageText t{10, 10, 0, 0, 9, 400, TextAlign::Left, 0, QString(textLength, u'x')};
        page.texts = QList<PageText>(texts, t);
        // The reason is checked twice, first from the page alone and then inside the message of
        // the writer, which adds the file's path.
        QCOMPARE(pageLimitProblem(page), reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1.cvp"));
        QCOMPARE(writePageFile(path, page).message,
                 QStringLiteral("The page file %1 cannot be written: %2").arg(path, reason));
        QVERIFY(!QFile::exists(path));
        page.texts.removeLast();
        // Exactly 100000 texts are still allowed. The other row is left out, because a page of
        // 99999 such texts is still well over 64 MiB.
        if (texts == 100001)
            QCOMPARE(pageLimitProblem(page), QString());
    }

    // A page file is always a new file of the user's (mode 0600): a link or a foreign file
    // at its name is never written through; an earlier page file of ours is replaced.
    void pageFilesAreCreatedAnew_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("reason"); // empty: the write succeeds
        QTest::newRow("symlink to a file")
            << "link"
            << "a symbolic link is in its place, and it is not followed";
        QTest::newRow("dangling symlink")
            << "dangling"
            << "a symbolic link is in its place, and it is not followed";
        QTest::newRow("folder") << "folder"
                                << "another file is in its place";
        QTest::newRow("earlier page of ours") << "page"
                                              << "";
        QTest::newRow("nothing") << ""
                                 << "";
    }
    void pageFilesAreCreatedAnew()
    {
        QFETCH(QString, planted);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("3.cvp"));
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString hardLink = dir.filePath(QStringLiteral("old"));
        // For "link" the content goes to the target that the link will point to. For "page" it
        // goes to the page's own path. What is planted there is not a valid page, so the
        // replacement does not rest on the old file's content.
        if (planted == QLatin1String("link") || planted == QLatin1String("page")) {
            QFile f(planted == QLatin1String("link") ? target : path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        if (planted == QLatin1String("link") || planted == QLatin1String("dangling"))
            QVERIFY(QFile::link(target, path));
        if (planted == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("3.cvp")));
        // A second name for the old file keeps it reachable after the page's path is replaced.
        // That is how the test can tell a new file from an old one that was overwritten in place.
        if (planted == QLatin1String("page"))
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(hardLink).constData()),
                     0);

        const Status written = writePageFile(path, samplePage());
        if (reason.isEmpty()) {
            QVERIFY2(written, qPrintable(written.message));
            QVERIFY(readPageFile(path).ok());
            struct stat st;
            // lstat looks at the entry itself, where stat would follow a link and report on its
            // target.
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
            // One name means that the path now belongs to a new file. Had the earlier page been
            // overwritten in place, it would still share its data with the hard link, and the
            // count would be 2.
            QCOMPARE(st.st_nlink, nlink_t(1));
        } else {
            QCOMPARE(written.message,
                     QStringLiteral("The page file %1 cannot be written: %2").arg(path, reason));
        }
        // Whether the write was refused or succeeded, the old content must be untouched: behind
        // the symbolic link in one case, under the second name in the other.
        if (planted == QLatin1String("link") || planted == QLatin1String("page")) {
            QFile old(planted == QLatin1String("link") ? target : hardLink);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("precious"));
        }
        // Opening a dangling link for creation would normally create the file it points to, so the
        // absence of the target shows that the link was not followed.
        if (planted == QLatin1String("dangling"))
            QVERIFY(!QFile::exists(target));
    }

    // A full device: the reason is the system's, the half-written file is gone, and the
    // pages written before still read back.
    void fullDiskNamesItsCause()
    {
        test::SmallDisk disk(64 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        PageDescription page = samplePage();
        // The 3000 characters make the disk fill after a modest number of pages: 99 of them would
        // need about 300,000 bytes.
        page.texts.append(PageText{20, 60, 0, 0, 9, 400, TextAlign::Left, 0, QString(3000, u'x')});
        // Declared outside the loop, because the number of the page that failed is needed
        // afterwards to name its file and to know which earlier pages to read back.
        int n = 1;
        Status written;
        for (; n < 100; ++n) {
            written = writePageFile(disk.filePath(QStringLiteral("%1.cvp").arg(n)), page);
            if (!written)
                break;
        }
        // The first part says that at least one page was written before the disk was full, without
        // which the read-back loop would check nothing. The second says that the loop ended by a
        // failed write and not by running out of numbers.
        QVERIFY(n > 1 && n < 100);
        const QString path = disk.filePath(QStringLiteral("%1.cvp").arg(n));
        QCOMPARE(written.message, QStringLiteral("The page file %1 cannot be written: No space "
                                                 "left on device")
                                      .arg(path));
        QVERIFY(!QFile::exists(path));
        for (int i = 1; i < n; ++i)
            QVERIFY(readPageFile(disk.filePath(QStringLiteral("%1.cvp").arg(i))).ok());
    }

    // The rows follow the order in which a page is read. Those for the header change the encoded
    // file directly. Those for the content change the payload and go through withHeader, because
    // otherwise they would all end at the checksum. Each row damages one thing, so the reason it
    // expects is not hidden by another.
    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray good = encodePage(samplePage());
        const QByteArray payload = good.mid(HeaderBytes);
        QTest::newRow("empty") << QByteArray() << QStringLiteral("not a page file");
        QTest::newRow("foreign") << QByteArray("%PDF-1.4 and a lot more text")
                                 << QStringLiteral("not a page file");
        QTest::newRow("version") << QByteArray(good).replace(4, 1, "\x04")
                                 << QStringLiteral("unsupported page file version 4");
        QTest::newRow("version 0") << QByteArray(good).replace(4, 1, "\x00")
                                   << QStringLiteral("unsupported page file version 0");
        QTest::newRow("flags") << QByteArray(good).replace(6, 1, "\x04")
                               << QStringLiteral("unknown page file flags");
        QTest::newRow("truncated") << good.left(good.size() - 1)
                                   << QStringLiteral("the file is truncated or has extra bytes");
        QTest::newRow("extra byte")
            << good + 'x' << QStringLiteral("the file is truncated or has extra bytes");
        // Byte 40 is payload offset 16, the low byte of the family length, which turns from 11
        // into 27. The expected reason shows that the checksum is compared before the content is
        // read.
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
        // A length of 1000 is within what a family may have, unlike the row before, but more than
        // this small payload has left.
        QTest::newRow("family past end") << withHeader(patched(payload, FamilyLengthAt, le32(1000)))
                                         << QStringLiteral("the file ends early");
        // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue one. Two bytes replace
        // two, so the family's length still fits.
        QTest::newRow("bad UTF-8")
            << withHeader(patched(payload, FamilyAt, QByteArray("\xc3\x28", 2)))
            << QStringLiteral("the font family is not valid UTF-8");
        QTest::newRow("page 0") << withHeader(patched(payload, PageNumberAt, le32(0)))
                                << QStringLiteral("the page number is out of range");
        QTest::newRow("many texts") << withHeader(patched(payload, TextCountAt, le32(0xffffffff)))
                                    << QStringLiteral("too many texts");
        // The cut leaves the first text its x and two bytes of its y. The new header states the
        // shorter size, so the reader finds the end inside a number and not by the size in the
        // header.
        QTest::newRow("ends inside a text")
            << withHeader(payload.left(FirstTextAt + 10)) << QStringLiteral("the file ends early");
        QTest::newRow("infinite x")
            << withHeader(
                   patched(payload, FirstTextAt, le64(std::numeric_limits<double>::infinity())))
            << QStringLiteral("a text position is out of range");
        // 16 bytes skip the x and the y, which leads to the width.
        QTest::newRow("negative width") << withHeader(patched(payload, FirstTextAt + 16, le64(-1)))
                                        << QStringLiteral("a text width is out of range");
        QTest::newRow("alignment")
            << withHeader(patched(payload, FirstAlignAt, QByteArray(1, '\x07')))
            << QStringLiteral("a text alignment is unknown");
        QTest::newRow("role") << withHeader(patched(payload, FirstRoleAt, QByteArray(1, '\x07')))
                              << QStringLiteral("a text role is unknown");
        // The explicit size of 2 is needed, because the first byte is zero and would end the
        // literal. In little-endian order the two bytes make column 4096.
        QTest::newRow("column") << withHeader(
                                       patched(payload, FirstColumnAt, QByteArray("\x00\x10", 2)))
                                << QStringLiteral("a text column is out of range");
        QTest::newRow("row") << withHeader(patched(payload, FirstRowAt, le32(1000001)))
                             << QStringLiteral("a text row is out of range");
        // The alternative text ends the payload, and its 4-byte length stands right before it.
        // Setting the length from 9 to 2 makes the page end seven bytes early, and the reader has
        // to refuse what is left over.
        const int altBytes = int(samplePage().images.at(0).alt.toUtf8().size());
        QTest::newRow("short alternative text")
            << withHeader(patched(payload, int(payload.size()) - altBytes - 4, le32(2)))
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
        // The fixed words around the path are 14 and 17 characters long, 31 in all, so 30 more
        // than the path compares everything up to the colon. The system's own reason after it is
        // left out of the comparison.
        QCOMPARE(readPageFile(path).error().left(path.size() + 30),
                 (QStringLiteral("The page file ") + path + QStringLiteral(" cannot be read: "))
                     .left(path.size() + 30));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("CVPG");
        f.close();
        QCOMPARE(readPageFile(path).error(), QStringLiteral("The page file ") + path +
                                                 QStringLiteral(" is damaged: not a page file"));
        // The writer does not create missing folders: a path whose folder does not exist is an
        // error value.
        QVERIFY(!writePageFile(dir.filePath(QStringLiteral("no/such/3.cvp")), samplePage()));
    }

    // The header's checksum is zlib's CRC-32: the standard check values, and inputs of every
    // length and alignment around the block sizes of fast implementations against the bitwise
    // definition.
    void checksumIsCrc32()
    {
        QCOMPARE(pageFileChecksum(QByteArrayView()), 0u);
        QCOMPARE(pageFileChecksum(QByteArrayView("a")), 0xE8B7BE43u);
        QCOMPARE(pageFileChecksum(QByteArrayView("123456789")), 0xCBF43926u);
        QByteArray data(70000, Qt::Uninitialized);
        // The seed is fixed, so a failure comes back with the same data on the next run.
        QRandomGenerator random(20261218);
        for (char& c : data)
            c = char(random.bounded(256));
        // 16 start offsets with 301 lengths each make 4816 slices. They cover unaligned starts and
        // the leftover bytes after whole blocks, where a block-wise implementation has its edge
        // cases.
        for (int offset = 0; offset < 16; ++offset)
            for (int length = 0; length <= 300; ++length) {
                const QByteArrayView part = QByteArrayView(data).sliced(offset, length);
                QCOMPARE(pageFileChecksum(part), bitwiseCrc32(part));
            }
        QCOMPARE(pageFileChecksum(data), bitwiseCrc32(data));
    }

    // The format is fixed: the page files of the fuzz corpus (an empty page, a report page, a
    // page at the limits, dotted rules, a totals line and a code) are encoded again byte for
    // byte.
    void corpusPagesEncodeByteForByte_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty page") << "empty-page.cvp";
        QTest::newRow("report page") << "report-page.cvp";
        QTest::newRow("report page with roles") << "report-page-roles.cvp";
        QTest::newRow("limits") << "limits.cvp";
        QTest::newRow("dotted rules") << "dotted-rules.cvp";
        QTest::newRow("totals line and code") << "totals-and-code.cvp";
    }
    // A round trip alone would not notice a change made to the writer and the reader together. The
    // stored files do: they are compared with what the writer makes now. A file added to the list
    // has to be of the version written, without a run identity, and within the limits, or encoding
    // it again would give other bytes.
    void corpusPagesEncodeByteForByte()
    {
        QFETCH(QString, name);
        QFile file(QStringLiteral(COLVANE_SOURCE_DIR "/tests/fuzz/corpus/pagefile/") + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
        const QByteArray bytes = file.readAll();
        const Result<PageDescription> page = decodePage(bytes);
        QVERIFY2(page.ok(), qPrintable(page.error()));
        QCOMPARE(encodePage(page.value()).toHex(), bytes.toHex());
    }

    // A page with a rule of a style other than solid marks its header and gives every rule a
    // style byte, its row of the table; a page of solid rules has neither, so its bytes are
    // those of a page before rules had styles.
    void ruleStyles_data()
    {
        QTest::addColumn<QString>("style");
        // The loop variable must be a reference, since the first row, the solid style, is
        // recognised by its address in the table.
        for (const RuleStyleRow& row : colvane::ruleStyles)
            if (&row != &colvane::ruleStyles[0])
                QTest::newRow(row.name) << QString::fromLatin1(row.name);
    }
    void ruleStyles()
    {
        QFETCH(QString, style);
        PageDescription solid = samplePage();
        // With two rules of which only the second gets the style, the test also shows that the
        // solid one receives a byte: the styled page is two bytes longer, not one.
        solid.rules.append(PageRule{20, 50, 198, 50});
        PageDescription styledPage = solid;
        const std::optional<RuleStyle> code = ruleStyleNamed(style);
        QVERIFY(code && *code != RuleStyle::Solid);
        QCOMPARE(QLatin1String(ruleStyleRow(*code).name), style);
        styledPage.rules[1].style = *code;
        const QByteArray plain = encodePage(solid, 7);
        QByteArray styled = encodePage(styledPage, 7);
        QCOMPARE(plain.mid(6, 2), QByteArray("\0\0", 2));
        QCOMPARE(styled.mid(6, 2), QByteArray("\x01\0", 2));
        QCOMPARE(styled.size(), plain.size() + solid.rules.size());
        // The picture is the last thing in the payload: four 8-byte numbers, then the path and the
        // alternative text, each with a 4-byte length before it. For the sample page that is 32 +
        // 4 + 32 + 4 + 9 = 81 bytes, and the byte before them is the last rule's style.
        const qsizetype imageBytes = 4 * 8 + 4 + solid.images.at(0).path.toUtf8().size() + 4 +
                                     solid.images.at(0).alt.toUtf8().size();
        QCOMPARE(quint8(styled.at(styled.size() - imageBytes - 1)), quint8(*code));
        QCOMPARE(decodePage(plain).value(), solid);
        QCOMPARE(decodePage(styled).value(), styledPage);
        QVERIFY(describePage(styledPage)
                    .contains(QStringLiteral("rule 20.0,50.0 198.0,50.0 %1\n").arg(style)));
        QVERIFY(!describePage(solid).contains(style));
        QCOMPARE(ruleStyleNamed(u"wavy"), std::nullopt);

        // A style byte the reader does not know (the last rule's, before the picture) is damage.
        styled[styled.size() - imageBytes - 1] = char(RuleStyleCount);
        // The checksum at byte 12 covers everything from byte 16 on. It has to be made anew after
        // the change, or the reader would stop there and not get to the style.
        qToLittleEndian(pageFileChecksum(QByteArrayView(styled).sliced(16)), styled.data() + 12);
        QCOMPARE(decodePage(styled).error(), QStringLiteral("a rule style is unknown"));
        // Version 1 knew no flags.
        QByteArray first = withHeader(QByteArray(plain).sliced(HeaderBytes)).remove(16, 8);
        // Taking out the eight bytes of the run identity leaves the shorter header of version 1.
        // The same flag that a current page may carry must be refused under this version number.
        first[4] = '\x01';
        first[6] = '\x01';
        QCOMPARE(decodePage(first).error(), QStringLiteral("unknown page file flags"));
    }

    // The documents list the rule styles of the table: the form file's names
    // (docs/report-form.md) and the page file's codes and patterns (docs/page-file-format.md).
    // COLVANE_UPDATE_GOLDEN=1 rewrites the lists from the table.
    void documentsListTheRuleStyles()
    {
        QString names;
        QString rows = QStringLiteral("| Code | Name | Dash pattern (on, off, ... in widths of "
                                      "the thinnest pen) |\n|---|---|---|\n");
        for (quint8 code = 0; code < RuleStyleCount; ++code) {
            const RuleStyleRow& row = colvane::ruleStyles[code];
            const std::span<const quint8> dash = dashPattern(RuleStyle(code));
            QStringList lengths;
            for (const quint8 length : dash)
                lengths << QString::number(length);
            // Puts a comma between the names and "or" before the last one.
            if (code > 0)
                names += code + 1 == RuleStyleCount ? QStringLiteral(" or ") : QStringLiteral(", ");
            names += QStringLiteral("`%1`").arg(QLatin1String(row.name)) +
                     (code == 0 ? QStringLiteral(" (default)")
                                : QStringLiteral(" (%1)").arg(QLatin1String(row.description)));
            // The three texts are filled in by one call, so a percent sign inside a description is
            // not mistaken for a place to fill.
            rows += QStringLiteral("| %1 | `%2` | %3: %4 |\n")
                        .arg(code)
                        .arg(QLatin1String(row.name),
                             lengths.isEmpty() ? QStringLiteral("none") : lengths.join(u", "),
                             QLatin1String(row.description));
        }
        // Each entry pairs a document with the part that is generated and the text it should hold.
        // The first pattern takes a whole table line with its line break. The second looks at the
        // two markers without including them, so they survive a rewrite. It stops at the first
        // "<", so the generated rows must not contain that character.
        const struct
        {
            const char* file;
            QRegularExpression part;
            QString made;
        } documents[] = {
            {"docs/report-form.md",
             QRegularExpression(QStringLiteral("^\\| `style` \\| rule \\|.*\n"),
                                QRegularExpression::MultilineOption),
             QStringLiteral("| `style` | rule | %1, on the screen and in print |\n").arg(names)},
            {"docs/page-file-format.md",
             QRegularExpression(QStringLiteral("(?<=<!-- rule styles -->\n)[^<]*(?=<!-- end of "
                                               "rule styles -->)")),
             rows},
        };
        for (const auto& document : documents) {
            QFile file(QStringLiteral(COLVANE_SOURCE_DIR "/") + QLatin1String(document.file));
            QVERIFY2(file.open(QIODevice::ReadOnly), document.file);
            QString text = QString::fromUtf8(file.readAll());
            const QRegularExpressionMatch part = document.part.match(text);
            QVERIFY2(part.hasMatch(), document.file);
            // In this mode the file is rewritten and not compared. The rest of the document is
            // kept, since only the matched part is replaced, and the file is closed first because
            // it was open for reading.
            if (qEnvironmentVariableIsSet("COLVANE_UPDATE_GOLDEN")) {
                text.replace(part.capturedStart(), part.capturedLength(), document.made);
                file.close();
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(text.toUtf8());
                continue;
            }
            QVERIFY2(part.captured() == document.made,
                     qPrintable(QStringLiteral("%1 lists other rule styles than engine/pagefile.h; "
                                               "COLVANE_UPDATE_GOLDEN=1 rewrites the list:\n%2")
                                    .arg(QLatin1String(document.file), document.made)));
        }
    }

    // Files of versions 1 (no run identity) and 2 (no roles, no alternative texts) are still
    // read: the same page as version 3 holds, every text a text of its own.
    void firstVersionIsRead()
    {
        // Gives no bytes when the file cannot be opened. For the two old files, the check of the
        // version bytes that follows then fails.
        const auto read = [](const char* name) {
            QFile file(QStringLiteral(COLVANE_SOURCE_DIR "/tests/fuzz/corpus/pagefile/") +
                       QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray first = read("report-page-v1.cvp");
        QCOMPARE(first.mid(4, 2), QByteArray("\x01\0", 2));
        // Starts at 1 so that the 0 expected below must have been set by decodePage, as a file of
        // version 1 has no run identity to report.
        quint64 run = 1;
        const Result<PageDescription> page = decodePage(first, &run);
        QVERIFY2(page.ok(), qPrintable(page.error()));
        QCOMPARE(run, 0u);
        QVERIFY(page.value() == decodePage(read("report-page.cvp")).value());
        const QByteArray second = read("report-page-v2.cvp");
        QCOMPARE(second.mid(4, 2), QByteArray("\x02\0", 2));
        const Result<PageDescription> secondPage = decodePage(second, &run);
        QVERIFY2(secondPage.ok(), qPrintable(secondPage.error()));
        QVERIFY(secondPage.value() == page.value());
        // The roles and alternative texts of version 3 are read back as written.
        const PageDescription roles = decodePage(read("report-page-roles.cvp")).value();
        QCOMPARE(roles.texts.at(1).role, TextRole::ColumnHeading);
        QCOMPARE(roles.texts.at(4).role, TextRole::Detail);
        QCOMPARE(roles.texts.at(4).column, 1);
        QCOMPARE(roles.texts.at(6).row, 1);
        QCOMPARE(roles.images.at(0).alt, QStringLiteral("Kovo & Co. logo"));
    }

    // Every page file names the run that wrote it; in a folder that a run holds, only that
    // run's pages are read, and through the folder the run opened: a page another run wrote
    // at the name (or one without a run) is refused as foreign, a link is not followed.
    void heldFolderReadsOnlyItsRunsPages()
    {
        QTemporaryDir dir;
        const QString own = dir.filePath(QStringLiteral("1.cvp"));
        const QString foreign = dir.filePath(QStringLiteral("2.cvp"));
        const QString none = dir.filePath(QStringLiteral("3.cvp"));
        const QString link = dir.filePath(QStringLiteral("4.cvp"));
        QVERIFY(writePageFileBytes(own, encodePage(samplePage(), 0x1234)));
        QVERIFY(writePageFileBytes(foreign, encodePage(samplePage(), 0x5678)));
        QVERIFY(writePageFileBytes(none, encodePage(samplePage())));
        // The link leads to a page of the right run, so when it is refused later, the link itself
        // is the cause and not the page's content.
        QVERIFY(QFile::link(own, link));
        quint64 run = 0;
        QVERIFY(decodePage(encodePage(samplePage(), 0x5678), &run).ok());
        QCOMPARE(run, quint64(0x5678));

        const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        // From here until releasePageFolder, reading a path in this folder is bound to the run
        // 0x1234 and to the open folder. The descriptor stays the test's own to close.
        holdPageFolder(dir.path(), fd, 0x1234);
        QVERIFY(readPageFile(own).ok());
        for (const QString& path : {foreign, none})
            QCOMPARE(readPageFile(path).error(),
                     QStringLiteral("The page file %1 was written by another run, not by this one")
                         .arg(path));
        QVERIFY(readPageFile(link).error().startsWith(
            QStringLiteral("The page file %1 cannot be read: ").arg(link)));
        // Released before the descriptor is closed, so that the held folder does not refer to a
        // closed descriptor, whose number the system may give to another file.
        releasePageFolder(dir.path());
        ::close(fd);
        // The same four files can now all be read, the link included. The refusals above came from
        // the folder being held and not from the files.
        for (const QString& path : {own, foreign, none, link})
            QVERIFY2(readPageFile(path).ok(), qPrintable(path)); // no run holds the folder
    }

    // Truncations at every length and random byte flips, with and without a matching checksum:
    // every result is a value (run this under the sanitizer build as well).
    void fuzz()
    {
        const QByteArray good = encodePage(samplePage());
        for (qsizetype n = 0; n < good.size(); ++n) {
            QVERIFY(!decodePage(good.left(n)).ok());
            QVERIFY(
                !decodePage(
                     withHeader(good.mid(HeaderBytes).left(qMax<qsizetype>(0, n - HeaderBytes))))
                     .ok());
        }
        QRandomGenerator random(20261217);
        int accepted = 0;
        for (int round = 0; round < 20000; ++round) {
            QByteArray payload = good.mid(HeaderBytes);
            const int flips = 1 + int(random.bounded(4));
            for (int i = 0; i < flips; ++i) {
                const int at = int(random.bounded(int(payload.size())));
                // Up to four flips are made, and two may hit the same bit and cancel each other,
                // so an unchanged payload is possible and is rightly accepted.
                payload[at] = char(payload.at(at) ^ (1 << random.bounded(8)));
            }
            const Result<PageDescription> page = decodePage(withHeader(payload));
            if (page.ok()) {
                ++accepted; // a flip inside a number or text may still make a valid page
                // A damaged page that is accepted must still be one that can be written and read
                // again, so the reader's checks may not let through what the writer's own output
                // would fail.
                QVERIFY(decodePage(encodePage(page.value())).ok());
            }
            QByteArray raw = good;
            raw[int(random.bounded(int(raw.size())))] ^= char(1 << random.bounded(8));
            // A single flipped bit has to be noticed wherever it falls. In the payload or the run
            // identity the checksum catches it, as CRC-32 detects every single-bit error. In the
            // first 16 bytes, the checks of the header have to.
            QVERIFY(!decodePage(raw).ok() || raw == good);
        }
        // Some of the damaged payloads must have been refused. Otherwise the flips would not have
        // reached the content checks, and the loop would prove nothing.
        QVERIFY(accepted < 20000);
    }
};

QTEST_GUILESS_MAIN(TstPageFile)
#include "tst_pagefile.moc"
