// SPDX-License-Identifier: MIT
// ".Open" set-up: logo settings and report typeface from the default profile, the default
// page texts with the run's date and time, and a golden listing of a run's plain page.
#include "builderfixture.h"

#include <QFile>
#include <QImage>
#include <QTest>

using namespace colvane;
using namespace colvane::testing;

namespace {
// Logo positions are counted from the corner of this band, not from the sheet: XPos=150 puts the
// image at 170 mm on the page.
constexpr double HeaderBandXMm = 20, HeaderBandYMm = 15;
// Marks a width or height the profile does not give, for which the image's own size is expected.
// It is used by the test table alone and never reaches the builder.
constexpr double Natural = -1;
constexpr int DotsPerMetre100Dpi = 3937; // 100 pixels are one inch, 25 form millimetres

void writeLogo(const QString& path)
{
    // 100 by 50 pixels at 100 dots per inch are 1 by 0.5 inch, or 25 by 12.5 form millimetres, the
    // natural size that logoSettings() expects.
    QImage image(100, 50, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::darkBlue);
    // The resolution is saved in the PNG file, and the natural size follows from it; without these
    // two calls the size would rest on a default resolution.
    image.setDotsPerMeterX(DotsPerMetre100Dpi);
    image.setDotsPerMeterY(DotsPerMetre100Dpi);
    QVERIFY(image.save(path, "PNG"));
}
} // namespace

// The settings tested here come from the default profile and the report's name, and both are taken
// up at ".Open". So each test writes the profile first, opens the run, and then checks the run
// state and, where a page is printed, the queued page as well.
class FormSetupTest : public QObject
{
    Q_OBJECT
    BuilderFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void logoSettings_data();
    void logoSettings();
    void reportFont_data();
    void reportFont();
    void titleTexts_data();
    void titleTexts();
    void plainRunPageListing();
};

void FormSetupTest::logoSettings_data()
{
    QTest::addColumn<QStringList>("profile");
    QTest::addColumn<bool>("hasImage");
    QTest::addColumn<double>("xMm");
    QTest::addColumn<double>("yMm");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    // The Image key counts only in its own section: in "[Other]" it gives no logo and no message.
    QTest::newRow("no Logo Info") << QStringList{"[Other]", "Image=logo.png"} << false << 0.0 << 0.0
                                  << 0.0 << 0.0;
    // What the profile leaves out has a default: x 0, y 1 mm and the image's natural size.
    QTest::newRow("image only") << QStringList{"[Logo Info]", "Image=logo.png"} << true << 0.0
                                << 1.0 << Natural << Natural;
    QTest::newRow("XPos 150") << QStringList{"[Logo Info]", "Image=logo.png", "XPos=150"} << true
                              << 150.0 << 1.0 << Natural << Natural;
    // Height and width are set apart from each other. A height of 12 leaves the width at its
    // natural 25 and does not scale it in proportion.
    QTest::newRow("height only") << QStringList{"[Logo Info]", "Image=logo.png", "Height=12"}
                                 << true << 0.0 << 1.0 << Natural << 12.0;
    // Section and key names are written in lower case here to show that case does not matter.
    QTest::newRow("all four") << QStringList{"[logo info]", "image=logo.png", "XPos=5",
                                             "YPos=3",      "Width=30",       "Height=10"}
                              << true << 5.0 << 3.0 << 30.0 << 10.0;
    // Without an image name the other keys are passed over, so the expected x is 0 although XPos
    // is given.
    QTest::newRow("image empty, XPos set")
        << QStringList{"[Logo Info]", "Image=", "XPos=150"} << false << 0.0 << 0.0 << 0.0 << 0.0;
    // The quotes keep the blanks in the value, so this row tests a name of nothing but blanks,
    // which counts as no image.
    QTest::newRow("image blank") << QStringList{"[Logo Info]", "Image=\"   \"", "XPos=150"} << false
                                 << 0.0 << 0.0 << 0.0 << 0.0;
    // A position that is not a number is read as 0; the logo is still printed and no message
    // appears.
    QTest::newRow("XPos letters") << QStringList{"[Logo Info]", "Image=logo.png", "XPos=abc"}
                                  << true << 0.0 << 1.0 << Natural << Natural;
}

void FormSetupTest::logoSettings()
{
    QFETCH(QStringList, profile);
    QFETCH(bool, hasImage);
    QFETCH(double, xMm);
    QFETCH(double, yMm);
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    // The file is written for the rows without a logo too, so that a missing logo can come only
    // from the profile.
    writeLogo(f.path(QStringLiteral("logo.png")));
    f.writeDefaultProfile(profile);
    // The logo section of an INI file named later is never read.
    f.writeIni(QStringLiteral("Kovo.Ini"), {"[Logo Info]", "Image=logo.png", "XPos=99"});
    BuilderFixture::open();
    Colvane(QStringLiteral(".Print"));
    // The argument "1" ends the page but not the run, so the run's engine can still be asked about
    // its controls below.
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    // Control 12 is the logo: its text is the file name as given in the profile, its x the
    // position within the band in whole millimetres.
    QCOMPARE(runState().engine->x(12), int(xMm));
    QCOMPARE(runState().engine->text(12), hasImage ? QStringLiteral("logo.png") : QString());
    QCOMPARE(pages[0].images.size(), hasImage ? 1 : 0);
    // Rows without a logo stop here, since first() must not be called on an empty list.
    if (!hasImage)
        return;
    const PageImage& image = pages[0].images.first();
    // The page holds sheet positions, so the band's corner is added: for XPos=5 and YPos=3 the
    // image stands at 25 and 18 mm.
    QCOMPARE(image.xMm, HeaderBandXMm + xMm);
    QCOMPARE(image.yMm, HeaderBandYMm + yMm);
    // A small tolerance is needed because 3937 dots per metre is 100 dots per inch rounded to a
    // whole number, so the natural size is not exactly 25 by 12.5.
    QVERIFY2(qAbs(image.widthMm - (widthMm == Natural ? 25.0 : widthMm)) < 0.01,
             qPrintable(QString::number(image.widthMm)));
    QVERIFY2(qAbs(image.heightMm - (heightMm == Natural ? 12.5 : heightMm)) < 0.01,
             qPrintable(QString::number(image.heightMm)));
    QVERIFY(f.messageTexts().isEmpty());
}

void FormSetupTest::reportFont_data()
{
    QTest::addColumn<QStringList>("profile");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("font");
    QTest::newRow("no RepFont") << QStringList{"[Invoices]"} << "Invoices"
                                << "Times New Roman";
    QTest::newRow("RepFont") << QStringList{"[Invoices]", "RepFont=Liberation Sans"} << "Invoices"
                             << "Liberation Sans";
    QTest::newRow("key any case") << QStringList{"[INVOICES]", "repfont=Arial"} << "Invoices"
                                  << "Arial";
    // A typeface name keeps its first 39 characters; the 50 given here are cut without a message.
    QTest::newRow("cut to 39") << QStringList{"[Invoices]", "RepFont=" + QString(50, u'F')}
                               << "Invoices" << QString(39, u'F');
    QTest::newRow("other section") << QStringList{"[Other]", "RepFont=Arial"} << "Invoices"
                                   << "Times New Roman";
    // Blanks at the end of the report's name are dropped before its section is looked up, so
    // "Invoices  " finds "[Invoices]".
    QTest::newRow("name with blanks") << QStringList{"[Invoices]", "RepFont=Arial"} << "Invoices  "
                                      << "Arial";
}

void FormSetupTest::reportFont()
{
    QFETCH(QStringList, profile);
    QFETCH(QString, name);
    QFETCH(QString, font);
    f.writeDefaultProfile(profile);
    // RepFont of the report's INI file is never read.
    f.writeIni(QStringLiteral("Kovo.Ini"), {"[Invoices]", "RepFont=Courier", "Rep0=1   A"});
    // The typeface is settled at ".Open". The INI file read afterwards has a section of the same
    // name with another RepFont, so if that key were read the checks below would see Courier.
    BuilderFixture::open(name);
    Colvane(QStringLiteral(".Ini"), QStringLiteral(".\\Kovo.Ini"));
    // The engine holds the typeface in use, the run state only one that the profile named: with
    // the default the engine says "Times New Roman" and the run state is empty.
    QCOMPARE(runState().engine->fontName(), font);
    QCOMPARE(runState().fontName, font == QLatin1String("Times New Roman") ? QString() : font);
    Colvane(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].fontFamily, font);
}

void FormSetupTest::titleTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("foot");
    QTest::newRow("plain") << "Invoices"
                           << "Invoices"
                           << "Invoices on 17 Dec 2026 ,09:05:07";
    // The head text keeps blanks at the end of the name, while the foot text drops them before "
    // on " and the date are added.
    QTest::newRow("two trailing blanks") << "Invoices  "
                                         << "Invoices  "
                                         << "Invoices on 17 Dec 2026 ,09:05:07";
    QTest::newRow("leading blanks kept") << "  Lead"
                                         << "  Lead"
                                         << "  Lead on 17 Dec 2026 ,09:05:07";
    // Both texts use at most 99 characters of the name. The date and time come after the cut, so
    // they are complete even with a long name.
    QTest::newRow("99 characters") << QString(120, u'x') << QString(99, u'x')
                                   << QString(99, u'x') + " on 17 Dec 2026 ,09:05:07";
}

void FormSetupTest::titleTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, head);
    QFETCH(QString, foot);
    BuilderFixture::open(name);
    QCOMPARE(runState().headText, head);
    QCOMPARE(runState().footText, foot);
    // The other page texts do not depend on the name: the right text starts as "Colvane", and the
    // left text and page header start empty.
    QCOMPARE(runState().rightText, QStringLiteral("Colvane"));
    QCOMPARE(runState().leftText, QString());
    QCOMPARE(runState().pageHeaderText, QString());
    // Counts the literal in the table: 8 for the name, 4 for " on ", 11 for the date, 2 for " ,"
    // and 8 for the time make 33.
    if (name == QLatin1String("Invoices"))
        QCOMPARE(foot.size(), 33);
}

// Compares everything describePage() lists for a page of one column and one line with a stored
// listing. The foot text carries the date and time, so the stored file matches only while the
// fixture's clock keeps its fixed value.
void FormSetupTest::plainRunPageListing()
{
    BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("1"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Head"), QStringLiteral("Invoice No"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Fld"), QStringLiteral("INV-1"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    QFile golden(QStringLiteral(COLVANE_SOURCE_DIR "/tests/report/golden/plain-run-page.txt"));
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    const QString expected = QString::fromUtf8(golden.readAll());
    const QString actual = describePage(pages[0]);
    // The full listing is printed on a mismatch because QCOMPARE shortens long strings in its
    // report. noquote() keeps the line breaks, so the output can be laid beside the stored file.
    // Blank space at either end is left out of the comparison, but within the listing it counts.
    if (actual.trimmed() != expected.trimmed())
        qWarning().noquote() << "page listing:\n" << actual;
    QCOMPARE(actual.trimmed(), expected.trimmed());
}

QTEST_GUILESS_MAIN(FormSetupTest)
#include "tst_formsetup.moc"
