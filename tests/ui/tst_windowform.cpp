// SPDX-License-Identifier: MIT
// The one window-form loader: the compiled-in forms as the windows read them, a table of
// bad forms with the reason each gives, and the list format text of a list control.
#include "ui/listformat.h"
#include "ui/windowform.h"

#include <QtTest>

using namespace colvane;

// Tests the list format parser and the form loader on good and bad input. Good input is compared
// field by field, bad input by the exact text of the error, so a change of wording in either has
// to be made here too. The compiled-in forms are read from resource paths, while the bad ones are
// written as JSON into a temporary folder and loaded from there. That folder is the only state the
// tests share, and each bad form has a file of its own in it.
Q_DECLARE_METATYPE(ListAlign)

class TestWindowForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void browseListFormat();
    // Qt Test calls a slot ending in _data first, to fill the table, and then its partner once for
    // each row.
    void badListFormat_data();
    void badListFormat();
    void formTable();
    void compiledForms_data();
    void compiledForms();
    void badForm_data();
    void badForm();

private:
    // Lives as long as the test object, so the files of all rows of badForm() gather here; the row
    // names keep them apart.
    QTemporaryDir m_dir;
};

void TestWindowForm::browseListFormat()
{
    // Each column reads width, alignment, indent, flags, heading, picture. In the first, 53 is the
    // width, R(1) aligns right with indent 1, `|` and M give the border and the resizing, INVOICE
    // NO stands between tildes, C(0) centres the heading with indent 0, and s10 stands between the
    // @ signs.
    const auto parsed = parseListFormat(QStringLiteral(
        "53R(1)|M~INVOICE NO~C(0)@s10@66R(1)|M~RECON DATE~C(0)@d08@73D(12)|M~AMOUNT~C(0)@s10@"));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    const QList<ListColumn>& columns = parsed.value();
    // A wrong count leaves the function here, before the loop could index past the end of the
    // list.
    QCOMPARE(columns.size(), 3);
    // Entry i of each of these five arrays belongs to column i; a new column needs an entry in all
    // of them.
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

void TestWindowForm::badListFormat_data()
{
    // The errors count columns and characters from 1: in "53X" the X is character 3.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "the list format has no column";
    QTest::newRow("no width") << "R(1)"
                              << "column 1: a width is expected at character 1";
    QTest::newRow("unknown alignment") << "53X"
                                       << "column 1: an alignment is expected at character 3";
    // The text has five characters, so character 6 is the place just after its end, where the
    // closing bracket is missing.
    QTest::newRow("unclosed indent") << "53R(1"
                                     << "column 1: an alignment is expected at character 6";
    QTest::newRow("unclosed heading") << "53R|M~INVOICE"
                                      << "column 1: the heading is not closed by '~'";
    // The first column is sound, which shows that the error names the column at fault and not just
    // the first.
    QTest::newRow("unclosed picture, second column")
        << "53R~A~C@s10@66R~B~C@d08"
        << "column 2: the picture is not closed by '@'";
}

void TestWindowForm::badListFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, error);
    const auto parsed = parseListFormat(format);
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.error(), error);
}

void TestWindowForm::formTable()
{
    const auto form = loadWindowForm(QStringLiteral(":/forms/browse.json"));
    QVERIFY2(form.ok(), qPrintable(form.error()));
    QCOMPARE(form->title, QStringLiteral("Browse the *** File"));
    QCOMPARE(form->clientUnits, QSize(273, 160));
    QCOMPARE(form->fontFamily, QStringLiteral("MS Sans Serif"));
    QCOMPARE(form->fontPointSize, 8);
    QVERIFY(form->fontBold);
    QVERIFY(!form->resizable);
    QVERIFY(!form->maximizeBox);
    QVERIFY(form->minimizeBox);

    // Each control becomes one line of text, so that a failed comparison names the first row that
    // differs and shows it whole. The parts for default and icon bring their own leading space and
    // vanish when they do not apply.
    QStringList rows;
    for (const WindowFormControl& c : form->controls)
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
    // The rows stand in the loader's order. Button 10 lies in tab 9, which lies in sheet 8; the
    // other controls have parent 0.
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
    // The rows above do not show columns, so the list's are counted here. Control 1 is sure to
    // exist, since the comparison before this line has passed.
    QCOMPARE(form->control(1)->columns.size(), 3);
}

void TestWindowForm::compiledForms_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("controls");
    QTest::addColumn<QString>("firstControl");
    // The count is the full number of controls, here the ten rows that formTable() spells out;
    // adding a control to a form changes it. The last value is the first control's number and
    // kind.
    QTest::newRow("browse") << ":/forms/browse.json"
                            << "MYWIN" << 10 << "1 list";
    QTest::newRow("preview") << ":/forms/preview.json"
                             << "PREVIEW:WINDOW" << 30 << "1 menu";
    QTest::newRow("jump") << ":/forms/jump.json"
                          << "JUMPWINDOW" << 4 << "1 prompt";
    QTest::newRow("select") << ":/forms/select.json"
                            << "SELECTWINDOW" << 6 << "1 group";
}

void TestWindowForm::compiledForms()
{
    QFETCH(QString, path);
    QFETCH(QString, window);
    QFETCH(int, controls);
    QFETCH(QString, firstControl);
    const Result<WindowForm> form = loadWindowForm(path);
    QVERIFY2(form.ok(), qPrintable(form.error()));
    QCOMPARE(form->window, window);
    QCOMPARE(form->controls.size(), controls);
    // first() needs a list that is not empty; the count compared above ensures it, as every row
    // expects at least four controls.
    const WindowFormControl& first = form->controls.first();
    QCOMPARE(QStringLiteral("%1 %2").arg(first.number).arg(first.kind), firstControl);
    // Only a maximized form may lack a client size; for the others both width and height must be
    // above 0.
    QVERIFY(form->maximized || !form->clientUnits.isEmpty());
}

void TestWindowForm::badForm_data()
{
    // A null array means that no file is written at all, which is how the "missing file" row
    // works.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error"); // %1 is the form's path
    // Has no braces, so that form() can put the controls behind it within the same object.
    const QByteArray head = R"("format": "colvane-window-form", "width": 100, "height": 50)";
    auto form = [&](const QByteArray& controls) {
        return "{" + head + R"(, "controls": [)" + controls + "]}";
    };
    QTest::newRow("missing file") << QByteArray() << "The window form %1 cannot be opened: ";
    // The words after the colon are the JSON parser's own, so they depend on Qt's wording.
    QTest::newRow("not JSON") << QByteArray("{\"format\": ")
                              << "The window form %1 is not valid JSON: unterminated object";
    // This is valid JSON, but a form must be an object; the loader reports it with the same
    // opening words.
    QTest::newRow("not an object")
        << QByteArray("[1, 2]") << "The window form %1 is not valid JSON: not an object";
    QTest::newRow("no format tag") << QByteArray(R"({"width": 100, "height": 50})")
                                   << "The window form %1 has no format tag "
                                      "\"colvane-window-form\".";
    QTest::newRow("other format tag")
        << QByteArray(R"({"format": "colvane-report-form", "width": 100, "height": 50})")
        << "The window form %1 has no format tag \"colvane-window-form\".";
    QTest::newRow("no size") << QByteArray(R"({"format": "colvane-window-form", "width": 100})")
                             << "The window form %1 has no size.";
    // Being maximized does not excuse a negative width.
    QTest::newRow("negative size, maximized")
        << QByteArray(R"({"format": "colvane-window-form", "maximized": true, "width": -1})")
        << "The window form %1 has no size.";
    // A sound head whose controls are at fault.
    const struct
    {
        const char* name;
        // Goes between the brackets of the "controls" array, so one text can hold several
        // controls. Where the fault is a missing number, a sound control may stand before it: the
        // separator in place 1 passes without a number, and the button in place 2 is refused.
        const char* controls;
        // A control is named by its number if it has a positive one, otherwise by its place
        // counted from 1: the prompt numbered -3 is "the prompt in place 1".
        const char* error;
    } badControls[] = {
        {"unknown kind", R"({"number": 1, "kind": "slider"})",
         "The window form %1: control 1 has an unknown kind \"slider\"."},
        {"no kind, no number", R"({"number": 1, "kind": "button"}, {})",
         "The window form %1: the control in place 2 has an unknown kind \"\"."},
        {"button without number", R"({"kind": "separator"}, {"kind": "button", "text": "OK"})",
         "The window form %1: the button in place 2 needs a positive number."},
        {"negative number", R"({"number": -3, "kind": "prompt"})",
         "The window form %1: the prompt in place 1 needs a positive number."},
        {"same number twice", R"({"number": 2, "kind": "button"}, {"number": 2, "kind": "spin"})",
         "The window form %1: two controls are numbered 2."},
        {"negative width",
         R"({"number": 4, "kind": "button", "x": 1, "y": 1, "width": -5, "height": 9})",
         "The window form %1: control 4 has a negative size."},
        {"negative height of a prompt without number", R"({"kind": "prompt", "height": -1})",
         "The window form %1: the control in place 1 has a negative size."},
        {"bad list format", R"({"number": 7, "kind": "list", "format": "53X"})",
         "The window form %1: the list format of control 7 is not valid: column 1: an alignment is "
         "expected at character 3"},
    };
    for (const auto& row : badControls)
        QTest::newRow(row.name) << form(row.controls) << QString::fromUtf8(row.error);
}

void TestWindowForm::badForm()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".json");
    // Tests for null, not for empty: an empty but non-null text would still be written as a file.
    if (!json.isNull()) {
        // The file is closed at the end of this block, which flushes it; the loader below must
        // find all the bytes on disk.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(json) == json.size());
    }
    const Result<WindowForm> form = loadWindowForm(path);
    QVERIFY(!form.ok());
    if (json.isNull()) // the rest is the system's own reason
        QVERIFY2(form.error().startsWith(error.arg(path)), qPrintable(form.error()));
    else
        QCOMPARE(form.error(), error.arg(path));
}

QTEST_GUILESS_MAIN(TestWindowForm)
#include "tst_windowform.moc"
