// The browse window's form (:/forms/browse.json) and the list format text it carries.
#include "app/browseform.h"
#include "app/listformat.h"

#include <QtTest>

using namespace colvane;

Q_DECLARE_METATYPE(ListAlign)

class TestBrowseForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void browseListFormat();
    void badListFormat_data();
    void badListFormat();
    void formTable();
};

// Reads a three-column format piece by piece. In the first column 53 is the width, R(1) right
// alignment with indent 1, "|M" gives the right border and resizing, the text between the tildes
// is the heading, C(0) centres it with indent 0, and s10 between the @ signs is the picture.
void TestBrowseForm::browseListFormat()
{
    const auto parsed = parseListFormat(QStringLiteral(
        "53R(1)|M~INVOICE NO~C(0)@s10@66R(1)|M~RECON DATE~C(0)@d08@73D(12)|M~AMOUNT~C(0)@s10@"));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    const QList<ListColumn>& columns = parsed.value();
    // Checked before the loop, which indexes columns 0 to 2 and would run past a shorter list.
    QCOMPARE(columns.size(), 3);
    const int widths[] = {53, 66, 73};
    const ListAlign aligns[] = {ListAlign::Right, ListAlign::Right, ListAlign::Decimal};
    const int indents[] = {1, 1, 12};
    const char* headings[] = {"INVOICE NO", "RECON DATE", "AMOUNT"};
    const char* pictures[] = {"s10", "d08", "s10"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(columns[i].widthUnits, widths[i]);
        QCOMPARE(columns[i].align, aligns[i]);
        QCOMPARE(columns[i].indentUnits, indents[i]);
        QVERIFY(columns[i].rightBorder);
        QVERIFY(columns[i].resizable);
        QCOMPARE(columns[i].heading, QLatin1String(headings[i]));
        QCOMPARE(columns[i].headingAlign, ListAlign::Center);
        QCOMPARE(columns[i].headingIndentUnits, 0);
        QCOMPARE(columns[i].picture, QLatin1String(pictures[i]));
    }
}

// Each row pairs a broken format with its exact message. Character positions count from 1: in
// "53X" the X is character 3.
void TestBrowseForm::badListFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "the list format has no column";
    QTest::newRow("no width") << "R(1)"
                              << "column 1: a width is expected at character 1";
    QTest::newRow("unknown alignment") << "53X"
                                       << "column 1: an alignment is expected at character 3";
    // The text has five characters, so the position reported, 6, is the one just behind its end.
    QTest::newRow("unclosed indent") << "53R(1"
                                     << "column 1: an alignment is expected at character 6";
    QTest::newRow("unclosed heading") << "53R|M~INVOICE"
                                      << "column 1: the heading is not closed by '~'";
    // The first column is complete, so the message must name column 2. That column also shows that
    // border, resize mark and heading indent may be left out.
    QTest::newRow("unclosed picture, second column")
        << "53R~A~C@s10@66R~B~C@d08"
        << "column 2: the picture is not closed by '@'";
}

void TestBrowseForm::badListFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, error);
    const auto parsed = parseListFormat(format);
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.error(), error);
}

void TestBrowseForm::formTable()
{
    const auto form = loadBrowseForm();
    QVERIFY2(form.ok(), qPrintable(form.error()));
    QCOMPARE(form->title, QStringLiteral("Browse the *** File"));
    QCOMPARE(form->clientUnits, QSize(273, 160));
    QCOMPARE(form->fontFamily, QStringLiteral("MS Sans Serif"));
    QCOMPARE(form->fontPointSize, 8);
    QVERIFY(form->fontBold);
    QVERIFY(!form->resizable);
    QVERIFY(!form->maximizeBox);
    QVERIFY(form->minimizeBox);

    // Each control becomes one line of text, so a single comparison covers number, order, kind,
    // text, place, parent, default mark and icon.
    QStringList rows;
    // Each arg() call fills the lowest markers still open, so the calls must follow the order of
    // the markers. A missing default mark or icon still passes an empty string; if it were
    // skipped, the icon would land in the default mark's place.
    for (const FormControl& c : form->controls)
        rows << QStringLiteral("%1 %2 \"%3\" %4,%5 %6x%7 parent %8%9%10")
                    .arg(c.number)
                    .arg(c.kind, c.text)
                    .arg(c.rectUnits.x())
                    .arg(c.rectUnits.y())
                    .arg(c.rectUnits.width())
                    .arg(c.rectUnits.height())
                    .arg(c.parent)
                    .arg(c.isDefault ? QStringLiteral(" default") : QString())
                    .arg(c.icon.isEmpty() ? QString() : QLatin1String(" icon ") + c.icon);
    // The parent is the number of another row, and 0 names none of them: button 10 lies in tab 9,
    // which lies in sheet 8.
    const QStringList expected = {
        "1 list \"\" 10,22 253x88 parent 0",
        "2 button \"&Insert\" 119,119 45x14 parent 0",
        "3 button \"&Edit\" 169,119 45x14 parent 0 default",
        "4 button \"&Delete\" 219,119 45x14 parent 0",
        "5 button \"Print 1\" 5,142 45x14 parent 0 icon printer",
        "6 button \"Print 2-NoIni\" 65,142 70x14 parent 0 icon printer",
        "7 button \"Close\" 225,143 45x14 parent 0",
        "8 sheet \"\" 5,5 264x135 parent 0",
        "9 tab \"Invoice\" 0,0 0x0 parent 8",
        "10 button \"&Select\" 11,118 45x14 parent 9",
    };
    QCOMPARE(rows, expected);
    // Control 1 is the list, so its format text must have been parsed into columns while the form
    // was loaded.
    QCOMPARE(form->control(1)->columns.size(), 3);
}

// Runs without a GUI application object, so loading the form and parsing the format must not need
// one.
QTEST_GUILESS_MAIN(TestBrowseForm)
#include "tst_browseform.moc"
