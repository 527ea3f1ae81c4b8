// SPDX-License-Identifier: MIT
// ".Ini": column entries by character position, the decimal format word, the first empty
// entry ending the columns, the missing-definition message and the page-text keys.
#include "builderfixture.h"
#include "platform/profile.h"
#include "report/columns.h"
#include "support/demoini.h"

#include <QDir>
#include <QJsonObject>
#include <QTest>

using namespace colvane;
using namespace colvane::testing;

namespace {
// The leading ".\" makes this a name in the current folder; a name without a folder would be
// looked for in the configuration folder instead. missingDefinition_data() has a row for each.
const QString KovoIni = QStringLiteral(".\\Kovo.Ini");
const QString DemoSection = QString::fromLatin1(testsupport::DemoIniSection);
// The start of the builder's own message, which goes on with the report's name. The text is
// compared exactly, so its wording must stay as it is.
const QString NoProperties = QStringLiteral("No report properties was found under ");

void readIni()
{
    Colvane(QStringLiteral(".Ini"), KovoIni);
}
// Needs an open run, since the run state's engine is dereferenced unchecked. It is looked up at
// each call and not kept, so a test that opens a second run asks that run's engine.
ReportEngine& engine()
{
    return *runState().engine;
}
} // namespace

// Each test follows one path: write Kovo.Ini, ".Open" the report, whose name picks the section,
// then ".Ini" to read it. The outcome is checked in the engine's controls, in the texts of the run
// state and in the messages and warnings. Column c has its heading in control c + 2 and its field
// in control c + 12.
class IniDefinitionTest : public QObject
{
    Q_OBJECT
    BuilderFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void demoFile();
    void columnEntry_data();
    void columnEntry();
    void missingDefinition_data();
    void missingDefinition();
    void onlyPageTextKeys();
    void firstEmptyEntryEndsColumns();
    void entriesBeyondNineColumnsAreNotRead();
    void longProcedureNameUsesFirst63Characters();
    void pageTextValues_data();
    void pageTextValues();
    void decimalShiftUsesExistingPosition();
    void totalsKey_data();
    void totalsKey();
};

void IniDefinitionTest::demoFile()
{
    // The definition the demo program seeds.
    f.writeIni(
        QStringLiteral("Kovo.Ini"),
        QString::fromLatin1(testsupport::DemoIniText).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    BuilderFixture::open(DemoSection);
    readIni();
    QVERIFY(f.messageTexts().isEmpty());

    const QList<int> xs = {1, 40, 80, 120, 150};
    const QStringList headings = {"Invoice No", "Recon Date", "Status", "Amount ", "Hidden"};
    // Column 4 is the one decimal column. Its field stands 10 mm left of the heading, at 110 for a
    // heading at 120, and the other fields share the heading's x. "Amount " keeps the blank that
    // stood before the format word.
    for (int c = 1; c <= 5; ++c) {
        QCOMPARE(engine().x(c + 2), xs[c - 1]);
        QCOMPARE(engine().text(c + 2), headings[c - 1]);
        QCOMPARE(engine().isHidden(c + 2), false);
        QCOMPARE(engine().isHidden(c + 12), false);
        QCOMPARE(engine().x(c + 12), c == 4 ? 110 : xs[c - 1]);
        QCOMPARE(engine().alignment(c + 12), c == 4 ? TextAlign::Decimal : TextAlign::Left);
    }
    // The demo section has five entries, so columns 6 to 9 stay hidden as ".Open" leaves them.
    for (int c = 6; c <= 9; ++c) {
        QCOMPARE(engine().isHidden(c + 2), true);
        QCOMPARE(engine().isHidden(c + 12), true);
    }
    QCOMPARE(runState().leftText, QStringLiteral("BotLeft"));
    QCOMPARE(runState().rightText, QStringLiteral("BotRight"));
    QCOMPARE(runState().headText, QStringLiteral("HEAD...."));
    QCOMPARE(runState().footText, QStringLiteral("FOOT...."));
    QCOMPARE(runState().iniValue, QString()); // "V_O", read last, is not in the file

    Colvane(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    // The lists must be equal, so the headings stand in column order and no sixth one is on the
    // page.
    QCOMPARE(BuilderFixture::textsAt(pages[0], 30), headings);
    // No ".Fld" was sent, so a field prints the text it has in the form, its column number in two
    // digits. "04" is therefore the field of the decimal column.
    for (const PageText& t : pages[0].texts)
        if (t.text == QLatin1String("04"))
            QCOMPARE(t.align, TextAlign::Decimal);
    const QStringList texts = BuilderFixture::allTexts(pages[0]);
    for (const char* text : {"BotLeft", "BotRight", "HEAD....", "FOOT...."})
        QVERIFY2(texts.contains(QString::fromLatin1(text)), text);
}

void IniDefinitionTest::columnEntry_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("headingX");
    QTest::addColumn<int>("fieldX");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("decimal");
    // Form position of column 3 is 27.
    QTest::newRow("position and heading") << "60  Name" << 60 << 60 << true << "Name" << false;
    // The first four characters are the position whatever they hold, and "60ab" reads as 60.
    // Nothing is left for a heading, so the form's own text "03" stays.
    QTest::newRow("exactly four characters") << "60ab" << 60 << 60 << true << "03" << false;
    QTest::newRow("position only") << "60" << 60 << 60 << true << "03" << false;
    // The format word is taken out of the heading. Here that leaves an empty heading, and not the
    // form's "03" as when no text is given at all. The field moves 10 mm to the left, from 60 to
    // 50.
    QTest::newRow("format word only") << "60  FORMAT:DECIMAL" << 60 << 50 << true << "" << true;
    QTest::newRow("format lower case")
        << "60  Sum format:decimal" << 60 << 50 << true << "Sum " << true;
    // The heading ends where the format word begins; what follows the word is dropped, and the
    // case of its letters does not matter.
    QTest::newRow("format mixed case, text behind")
        << "60  Sum Format:DeCiMaL and more" << 60 << 50 << true << "Sum " << true;
    // The word fits characters 5 to 36 only when it starts at character 23 at the latest.
    QTest::newRow("format word cut at 36") << "60  012345678901234567 FORMAT:DECIMAL" << 60 << 60
                                           << true << "012345678901234567 FORMAT:DECIMA" << false;
    // Four characters of position, 17 digits and a blank are 22, so the word's 14 characters fill
    // places 23 to 36. With one digit more, as in the row above, the last letter is lost and the
    // word stays in the heading as plain text.
    QTest::newRow("format word just fits") << "60  01234567890123456 FORMAT:DECIMAL" << 60 << 50
                                           << true << "01234567890123456 " << true;
    // Of the 36 characters used, four are the position, which leaves 32 for the heading.
    QTest::newRow("heading cut at 36") << QStringLiteral("60  ") + QString(40, u'h') << 60 << 60
                                       << true << QString(32, u'h') << false;
    // A position of 0 means none: the column keeps the form's 27 and stays hidden, but its heading
    // is still taken from the entry.
    QTest::newRow("zero position") << "0   Name" << 27 << 27 << false << "Name" << false;
    QTest::newRow("blank position") << "    Name" << 27 << 27 << false << "Name" << false;
    // The shift for decimals works on whatever position the field has, so without one in the entry
    // it goes from the form's 27 to 17, and the column stays hidden.
    QTest::newRow("no position, format")
        << "    Sum FORMAT:DECIMAL" << 27 << 17 << false << "Sum " << true;
    QTest::newRow("leading blank position") << " 60 Name" << 60 << 60 << true << "Name" << false;
    // Only 0 counts as no position. A negative one is stored as it is and shows the column.
    QTest::newRow("negative position") << "-5  Name" << -5 << -5 << true << "Name" << false;
}

void IniDefinitionTest::columnEntry()
{
    QFETCH(QString, value);
    QFETCH(int, headingX);
    QFETCH(int, fieldX);
    QFETCH(bool, shown);
    QFETCH(QString, heading);
    QFETCH(bool, decimal);
    // Value lines are written quoted so that the leading blanks reach the reader.
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[Invoices]"), QStringLiteral("Rep0=1   First"),
                QStringLiteral("Rep1=20  Second"), QStringLiteral("Rep2=\"%1\"").arg(value)});
    // The entry under test is Rep2, column 3. Rep0 and Rep1 have to be there before it, because
    // the first empty entry ends the columns and Rep2 would not be reached.
    BuilderFixture::open();
    readIni();
    QVERIFY(f.messageTexts().isEmpty());
    QCOMPARE(engine().x(headingControl(3)), headingX);
    QCOMPARE(engine().x(fieldControl(3)), fieldX);
    QCOMPARE(engine().isHidden(headingControl(3)), !shown);
    QCOMPARE(engine().isHidden(fieldControl(3)), !shown);
    QCOMPARE(engine().text(headingControl(3)), heading);
    QCOMPARE(engine().alignment(fieldControl(3)), decimal ? TextAlign::Decimal : TextAlign::Left);
    // ".Ini" sets the heading's text and leaves the field's text alone, so the form's column
    // number is still there.
    QCOMPARE(engine().text(fieldControl(3)), QStringLiteral("03"));
}

// The message is the builder's own; a warning before it names the file as it was looked for
// and why it gave nothing.
void IniDefinitionTest::missingDefinition_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("warning"); // %1: the current folder, %2: the configuration folder
    // Shared by the rows where the file is found but gives no first column. The folder stays a
    // marker here, as it is known only while the test runs.
    const QString noColumn = QStringLiteral(
        "The INI file .\\Kovo.Ini (%1/Kovo.Ini) gives no first column (key Rep0) in the section "
        "[Invoices].");
    QTest::newRow("no file") << KovoIni << QStringList()
                             << "The INI file .\\Kovo.Ini was looked for as %1/Kovo.Ini and was "
                                "not read: No such file or directory.";
    QTest::newRow("bare name, no file")
        << "nothere.ini" << QStringList()
        << "The INI file nothere.ini was looked for as %2/nothere.ini (a name without a folder "
           "is looked for in the configuration folder) and was not read: No such file or "
           "directory.";
    QTest::newRow("a folder") << ".\\folder.ini" << QStringList()
                              << "The INI file .\\folder.ini was looked for as %1/folder.ini and "
                                 "was not read: it is not a regular file.";
    // The left text in the foreign section must not be taken over either; the test checks that it
    // stays empty.
    QTest::newRow("other section")
        << KovoIni << QStringList{"[Other]", "Rep0=1   X", "V_L=Left"} << noColumn;
    // Rep1 is a good entry but is not used: an empty Rep0 ends the columns before the first one,
    // which counts as no definition at all.
    QTest::newRow("empty Rep0") << KovoIni << QStringList{"[Invoices]", "Rep0=", "Rep1=40  Second"}
                                << noColumn;
    QTest::newRow("blank Rep0") << KovoIni
                                << QStringList{"[Invoices]", "Rep0=\"    \"", "Rep1=40  Second"}
                                << noColumn;
}

void IniDefinitionTest::missingDefinition()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    QFETCH(QString, warning);
    // Rows without lines are about a file that is not there, so none is written for them.
    if (!lines.isEmpty())
        f.writeIni(QStringLiteral("Kovo.Ini"), lines);
    // Puts a folder where the file is looked for, so that the path exists but cannot be read as a
    // file.
    if (file.contains(QLatin1String("folder")))
        QVERIFY(QDir().mkdir(QStringLiteral("folder.ini")));
    BuilderFixture::open();
    Colvane(QStringLiteral(".Ini"), file);
    const QList<ShownMessage> shown = f.messages();
    // Two channels are checked: the user gets one message box with the builder's text, while the
    // reason goes out as one warning event.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, NoProperties + QStringLiteral("Invoices"));
    QCOMPARE(shown[0].caption, QStringLiteral("Print Error"));
    QCOMPARE(shown[0].icon, QStringLiteral("stop"));
    const QList<QJsonObject> warnings = f.ui.events(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), 1);
    // The markers are filled by name and not with arg(), which would put its first value into the
    // lowest marker present. The row for the bare name has only %2 and would get the current
    // folder.
    QCOMPARE(warnings[0].value(QStringLiteral("text")).toString(),
             QString(warning)
                 .replace(QLatin1String("%1"), QDir::currentPath())
                 .replace(QLatin1String("%2"), profile::configFolder()));
    // A failed read leaves the run as ".Open" set it up: all columns hidden, headings with the
    // form's numbers and the page texts at their defaults.
    for (int column = FirstColumn; column <= LastColumn; ++column) {
        QCOMPARE(engine().isHidden(headingControl(column)), true);
        QCOMPARE(engine().isHidden(fieldControl(column)), true);
    }
    QCOMPARE(engine().text(headingControl(2)), QStringLiteral("02"));
    QCOMPARE(runState().leftText, QString());
    QCOMPARE(runState().rightText, QStringLiteral("Colvane"));
    QCOMPARE(runState().headText, QStringLiteral("Invoices"));
}

// The page texts do not depend on the columns. Without Rep0 the message appears, yet the V_ keys
// of the section are still taken, and the right text, which has no key here, keeps its default.
void IniDefinitionTest::onlyPageTextKeys()
{
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[Invoices]"), QStringLiteral("V_L=Left"),
                QStringLiteral("V_F=Foot"), QStringLiteral("V_O=Over")});
    BuilderFixture::open();
    readIni();
    QCOMPARE(f.messageTexts(), QStringList{NoProperties + QStringLiteral("Invoices")});
    QCOMPARE(f.messages().first().caption, QStringLiteral("Print Error"));
    QCOMPARE(runState().leftText, QStringLiteral("Left"));
    QCOMPARE(runState().footText, QStringLiteral("Foot"));
    QCOMPARE(runState().rightText, QStringLiteral("Colvane"));
    QCOMPARE(runState().pageHeaderText, QStringLiteral("Over"));
}

// Rep2 is missing, so reading ends after column 2. Rep3 would be column 4, which therefore stays
// hidden with the form's text "04".
void IniDefinitionTest::firstEmptyEntryEndsColumns()
{
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[Invoices]"), QStringLiteral("Rep0=1   One"),
                QStringLiteral("Rep1=40  Two"), QStringLiteral("Rep3=80  Four")});
    BuilderFixture::open();
    readIni();
    QVERIFY(f.messageTexts().isEmpty());
    QCOMPARE(engine().isHidden(headingControl(1)), false);
    QCOMPARE(engine().isHidden(headingControl(2)), false);
    QCOMPARE(engine().isHidden(headingControl(4)), true);
    QCOMPARE(engine().text(headingControl(4)), QStringLiteral("04"));
}

void IniDefinitionTest::entriesBeyondNineColumnsAreNotRead()
{
    QStringList lines = {QStringLiteral("[Invoices]")};
    // The negative width pads the number on the right to three characters and the blank after it
    // makes four, so each heading starts at the fifth: "10  Col1" for Rep0, "100 Col10" for Rep9.
    for (int n = 0; n <= 10; ++n)
        lines.append(QStringLiteral("Rep%1=%2 Col%3").arg(n).arg(10 + n * 10, -3).arg(n + 1));
    f.writeIni(QStringLiteral("Kovo.Ini"), lines);
    BuilderFixture::open();
    readIni();
    QVERIFY(f.messageTexts().isEmpty());
    for (int c = 1; c <= 9; ++c) {
        QCOMPARE(engine().text(c + 2), QStringLiteral("Col%1").arg(c));
        QCOMPARE(engine().x(c + 12), c * 10);
    }
    // Rep9 and Rep10 would have reached the left text, the logo, the right text and field 1.
    QCOMPARE(engine().text(12), QString());
    // By the usual sums a tenth column would be controls 12 and 22, and an eleventh 13 and 23. The
    // built-in form uses these for other things, so they must still have their own values and not
    // the positions 100 and 110 from the file.
    QCOMPARE(engine().x(12), 0);
    QCOMPARE(engine().text(fieldControl(1)), QStringLiteral("01"));
    QCOMPARE(engine().isHidden(22), false);
    QCOMPARE(engine().x(22), 0);
    QCOMPARE(engine().x(23), 140);
}

void IniDefinitionTest::longProcedureNameUsesFirst63Characters()
{
    // The name has 70 characters, and the section in the file is named by the first 63. The
    // different letter at the end shows that the rest is left out of the search.
    const QString name = QString(63, u'p') + QString(7, u'q');
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[%1]").arg(QString(63, u'p')), QStringLiteral("Rep0=70  Found")});
    BuilderFixture::open(name);
    readIni();
    QVERIFY(f.messageTexts().isEmpty());
    QCOMPARE(engine().text(headingControl(1)), QStringLiteral("Found"));

    // Trailing blanks of the name do not belong to the section either.
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[Invoices]"), QStringLiteral("Rep0=70  Trimmed")});
    // A second ".Open" starts afresh from the form, so the heading found below can come only from
    // the file just written.
    BuilderFixture::open(QStringLiteral("Invoices  "));
    readIni();
    QVERIFY(f.messageTexts().isEmpty());
    QCOMPARE(engine().text(headingControl(1)), QStringLiteral("Trimmed"));
}

void IniDefinitionTest::pageTextValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("field"); // which run-state text
    // The left and right texts keep 19 characters and the head text 199; what is longer is cut
    // without a message.
    QTest::newRow("left cut to 19") << "V_L" << QString(25, u'l') << QString(19, u'l') << "left";
    // The key is in lower case to show that case does not matter for the V_ keys either.
    QTest::newRow("right cut to 19") << "v_r" << QString(25, u'r') << QString(19, u'r') << "right";
    QTest::newRow("head cut to 199") << "V_H" << QString(300, u'h') << QString(199, u'h') << "head";
    QTest::newRow("foot") << "V_F"
                          << "Foot"
                          << "Foot"
                          << "foot";
    QTest::newRow("page header") << "V_O"
                                 << "Over the page"
                                 << "Over the page"
                                 << "header";
}

void IniDefinitionTest::pageTextValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QFETCH(QString, field);
    // Rep0 is there only so that the section counts as a definition; without it the
    // missing-definition message would appear and the check for no messages would fail.
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[Invoices]"), QStringLiteral("Rep0=1   A"),
                key + QLatin1Char('=') + value});
    BuilderFixture::open();
    readIni();
    QVERIFY(f.messageTexts().isEmpty());
    const RunState& s = runState();
    // The last branch takes any name it does not know as the page header, so a new name in the
    // table needs a branch of its own here.
    const QString actual = field == QLatin1String("left")    ? s.leftText
                           : field == QLatin1String("right") ? s.rightText
                           : field == QLatin1String("head")  ? s.headText
                           : field == QLatin1String("foot")  ? s.footText
                                                             : s.pageHeaderText;
    QCOMPARE(actual, stored);
}

void IniDefinitionTest::decimalShiftUsesExistingPosition()
{
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[Invoices]"), QStringLiteral("Rep0=\"    Sum FORMAT:DECIMAL\"")});
    BuilderFixture::open();
    // ".XPos" comes before ".Ini" and puts column 1 at 100 and shows it. The entry has no position
    // of its own, so the decimal shift starts from there: the field goes to 90, the heading stays
    // at 100, and the column is not hidden again.
    Colvane(QStringLiteral(".XPos"), QStringLiteral("100"), QStringLiteral("1"));
    readIni();
    QCOMPARE(engine().x(fieldControl(1)), 90);
    QCOMPARE(engine().x(headingControl(1)), 100);
    QCOMPARE(engine().isHidden(fieldControl(1)), false);
    QCOMPARE(engine().text(headingControl(1)), QStringLiteral("Sum "));
}

// The two functions after this line still belong to the class: they are declared in it, and the
// compiler does not mind where in the source file they are defined.
QTEST_GUILESS_MAIN(IniDefinitionTest)
#include "tst_inidefinition.moc"

void IniDefinitionTest::totalsKey_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("labels"); // of the last page, top to bottom
    QTest::addColumn<QString>("warning");    // besides the unreadable amount
    // The key names the column; without kinds after it all three totals are printed.
    QTest::newRow("all three") << QStringList{"Totals=4"}
                               << QStringList{"Carried forward", "Page total", "Total"} << "";
    // The labels go by place in the order page, carried, report. The first is left empty because
    // the page total is not asked for here.
    QTest::newRow("kinds and labels")
        << QStringList{"Totals=4:report,carried", "TotalLabels=,Brought forward,Grand total"}
        << QStringList{"Brought forward", "Grand total"} << "";
    // One unknown kind voids the whole key: no totals are printed and a single warning says why.
    // The lines themselves print as usual, and with no column to add up the unreadable amount
    // gives no warning.
    QTest::newRow("unreadable key")
        << QStringList{"Totals=4:grand"} << QStringList{}
        << "The INI key Totals=4:grand in the section [Invoices] of .\\Kovo.Ini asks for no "
           "totals: \"grand\" is not a kind of total (page, carried, report).";
}

// "Totals" and "TotalLabels" in the report's section: totals lines, and one warning for the
// amounts that could not be read.
void IniDefinitionTest::totalsKey()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, labels);
    QFETCH(QString, warning);
    f.writeIni(QStringLiteral("Kovo.Ini"),
               QStringList{QStringLiteral("[Invoices]"), QStringLiteral("Rep0=1   Invoice No"),
                           QStringLiteral("Rep1=40  Date"), QStringLiteral("Rep2=80  Status"),
                           QStringLiteral("Rep3=120 Amount Format:Decimal")} +
                   keys);
    BuilderFixture::open();
    readIni();
    for (int i = 1; i <= 60; ++i) {
        Colvane(QStringLiteral(".Fld"), QString::number(i), QStringLiteral("1"));
        Colvane(QStringLiteral(".Fld"), i == 55 ? QStringLiteral("n/a") : QStringLiteral("R1.25"),
                QStringLiteral("4"));
        Colvane(QStringLiteral(".Print"));
    }
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1")); // ends the page only
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 2);
    QStringList shown, amounts;
    // Labels and amounts are told apart by their role, not by their text, so a detail value that
    // looks like an amount cannot slip in.
    for (const PageText& t : pages.last().texts)
        if (t.role == TextRole::TotalsLabel)
            shown << t.text;
        else if (t.role == TextRole::Totals)
            amounts << t.text;
    QCOMPARE(shown, labels);
    // Worked out at 1.25 a line: 51 lines carried forward are 63.75, the eight readable ones of
    // page 2 are 10.00, and together they make 73.75. The sums carry the "R" of the values. The
    // row with two labels checks the labels alone.
    if (labels.size() == 3) // page 1 held 51 lines, page 2 holds 9, one unreadable
        QCOMPARE(amounts, (QStringList{"R63.75", "R10.00", "R73.75"}));
    QStringList warnings;
    for (const QJsonObject& e : f.ui.events(QStringLiteral("warning")))
        warnings << e.value(QStringLiteral("text")).toString();
    QStringList expected;
    // Only one of the two warnings can come: with an unreadable key nothing is added up, so no
    // amount is found wanting.
    if (!warning.isEmpty())
        expected << warning;
    else
        expected << QStringLiteral("Column 4: 1 value could not be read as an amount, on page 2: "
                                   "'n/a'");
    // The full list is compared, so a second warning of any sort fails the test. It was gathered
    // before ".Close", so the warning has to be there once the last page has ended.
    QCOMPARE(warnings, expected);
    Colvane(QStringLiteral(".Close"));
}
