// SPDX-License-Identifier: MIT
// The built-in report form as data, and the loader's validation.
#include "engine/reportform.h"
#include "formfile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace colvane;

// QTest keeps the cells of a data table by meta type, so the three enums are declared before
// controls_data() makes columns of them and controls() fetches them. The macro specialises a
// template of Qt's and therefore has to stand at global scope, outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(ControlKind)
Q_DECLARE_METATYPE(BandKind)
Q_DECLARE_METATYPE(TextAlign)

namespace {
// Linear search for the first control with this number. The pointer leads into form.controls, so
// it holds as long as the form lives and its list is not changed; nullptr tells the caller that no
// control has the number.
const ControlDef* findControl(const FormDef& form, int number)
{
    // The loop variable must stay a reference: with a copy, the returned address would point at a
    // local that is gone after the return.
    for (const ControlDef& c : form.controls)
        if (c.number == number)
            return &c;
    return nullptr;
}
} // namespace

// Two kinds of test share this class. Those that call loadReportForm() without an argument pin the
// built-in form value by value; badForms() and papers() write a JSON file first and load it by
// path, to see what the loader refuses and what it derives. QTest runs a slot once for each row
// its `_data` twin adds, and every test loads its own form, so no state passes from one to the
// next.
class TstReportForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formAndBands()
    {
        // Without a path the loader returns the built-in form.
        const Result<FormDef> form = loadReportForm();
        // QVERIFY2 leaves the slot on failure and prints the loader's message, so the `->`
        // accesses below are reached only with a loaded form.
        QVERIFY2(form.ok(), qPrintable(form.error()));
        QCOMPARE(form->paper, QStringLiteral("A4"));
        QCOMPARE(form->fontFamily, QStringLiteral("Times New Roman"));
        QCOMPARE(form->pointSize, 9.0);
        // One comparison for the whole rectangle, in the order x, y, width, height. The
        // parentheses of QList<int>(...) keep the commas inside from splitting the macro's
        // arguments.
        QCOMPARE(QList<int>({form->detailAreaXMm, form->detailAreaYMm, form->detailAreaWidthMm,
                             form->detailAreaHeightMm}),
                 QList<int>({20, 40, 178, 215}));
        // Each band is flattened to "kind:number x,y widthxheight", so a single list comparison
        // checks count, order and values. The first band, of kind 0 and number 0 at 20,15 and 178
        // by 11, becomes "0:0 20,15 178x11".
        QStringList bands;
        for (const BandDef& b : form->bands)
            bands << QStringLiteral("%1:%2 %3,%4 %5x%6")
                         .arg(int(b.kind))
                         .arg(b.number)
                         .arg(b.xMm)
                         .arg(b.yMm)
                         .arg(b.widthMm)
                         .arg(b.heightMm);
        // The leading digit is the numeric value of BandKind. Reordering that enum therefore
        // breaks this list even if the form itself has not changed.
        QCOMPARE(bands, (QStringList{"0:0 20,15 178x11", "1:-1 0,0 178x4", "2:0 20,265 178x9",
                                     "3:-2 0,0 0x2", "4:0 20,10 178x260"}));
        int rules = 0;
        // The comparison yields a bool, which adds 0 or 1.
        for (const ControlDef& c : form->controls)
            rules += c.kind == ControlKind::Rule;
        QCOMPARE(rules, 3);
        // Numbers 1 to 25 must all be present. Rules are counted apart above and checked by
        // position in rules(). On failure the message is the number that was not found.
        for (int n = 1; n <= 25; ++n)
            QVERIFY2(findControl(form.value(), n), qPrintable(QString::number(n)));
    }

    // A sample of the built-in controls, one per row, streamed in the order of the columns.
    // Numbers follow a pattern: heading n is control n + 2 and field n is control n + 12, so
    // column 9 has heading 11 and field 21, both at x 172.
    void controls_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<BandKind>("band");
        QTest::addColumn<ControlKind>("kind");
        // controls() builds the same string from the loaded control. For a variable text it is the
        // picture, one blank and the binding; for the other kinds it is the text.
        QTest::addColumn<QString>("content"); // text, or picture and binding
        // Order is x, y, width, height, counted from the band's corner and not from the sheet's.
        QTest::addColumn<QList<int>>("geometry");
        QTest::addColumn<TextAlign>("align");
        // The cell type must match the column type exactly, which is why the rows write 0.0 and
        // not 0 here.
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("hidden");
        using B = BandKind;
        using K = ControlKind;
        using A = TextAlign;
        // The picture "pPage <<<#p" contains a blank itself. That does no harm, since the test
        // joins picture and binding and never splits the expected string.
        QTest::newRow("1 page number")
            << 1 << B::PageHeader << K::VariableText << "pPage <<<#p pageNumber"
            << QList<int>{165, 2, 12, 0} << A::Right << 0.0 << 0 << false;
        QTest::newRow("2 header text")
            << 2 << B::PageHeader << K::VariableText << "s200 pageHeaderText"
            << QList<int>{0, 0, 182, 0} << A::Center << 7.0 << 0 << false;
        // Headings and detail fields are both hidden in the form as loaded, but the headings carry
        // weight 700 and the fields 0.
        QTest::newRow("3 heading 1") << 3 << B::PageHeader << K::FixedText << "01"
                                     << QList<int>{0, 15, 0, 0} << A::Left << 0.0 << 700 << true;
        QTest::newRow("8 heading 6") << 8 << B::PageHeader << K::FixedText << "06"
                                     << QList<int>{68, 15, 0, 0} << A::Left << 0.0 << 700 << true;
        QTest::newRow("10 heading 8") << 10 << B::PageHeader << K::FixedText << "08"
                                      << QList<int>{162, 15, 0, 0} << A::Left << 0.0 << 700 << true;
        QTest::newRow("11 heading 9") << 11 << B::PageHeader << K::FixedText << "09"
                                      << QList<int>{172, 15, 0, 0} << A::Left << 0.0 << 700 << true;
        // An image is no variable text, so its `text` is what gets compared, and that has to be
        // empty.
        QTest::newRow("12 logo") << 12 << B::PageHeader << K::Image << "" << QList<int>{0, 1, 0, 0}
                                 << A::Left << 0.0 << 0 << false;
        QTest::newRow("13 field 1") << 13 << B::Detail << K::FixedText << "01"
                                    << QList<int>{0, 0, 0, 0} << A::Left << 0.0 << 0 << true;
        QTest::newRow("16 field 4") << 16 << B::Detail << K::FixedText << "04"
                                    << QList<int>{41, 0, 0, 0} << A::Left << 0.0 << 0 << true;
        QTest::newRow("21 field 9") << 21 << B::Detail << K::FixedText << "09"
                                    << QList<int>{172, 0, 0, 0} << A::Left << 0.0 << 0 << true;
        QTest::newRow("22 left text") << 22 << B::PageFooter << K::VariableText << "s20 leftText"
                                      << QList<int>{0, 2, 33, 0} << A::Left << 8.0 << 0 << false;
        QTest::newRow("23 right text")
            << 23 << B::PageFooter << K::VariableText << "s20 rightText"
            << QList<int>{140, 2, 33, 0} << A::Right << 8.0 << 0 << false;
        QTest::newRow("24 head text") << 24 << B::PageForm << K::VariableText << "s200 headText"
                                      << QList<int>{0, 0, 173, 0} << A::Center << 7.0 << 0 << false;
        // The y is relative to the page form band, which starts at 10 and is 260 high. The text
        // thus sits at 10 + 262 = 272 on the sheet, below the band's own lower edge; a control may
        // leave its band.
        QTest::newRow("25 foot text")
            << 25 << B::PageForm << K::VariableText << "s200 footText" << QList<int>{0, 262, 173, 0}
            << A::Center << 7.0 << 0 << false;
    }
    void controls()
    {
        // QFETCH looks a column up by the variable's name and type, so a renamed column has to be
        // renamed here as well.
        QFETCH(int, number);
        QFETCH(BandKind, band);
        QFETCH(ControlKind, kind);
        QFETCH(QString, content);
        QFETCH(QList<int>, geometry);
        QFETCH(TextAlign, align);
        QFETCH(double, pointSize);
        QFETCH(int, weight);
        QFETCH(bool, hidden);
        // Kept in a local for the whole slot because `c` points into this form.
        const Result<FormDef> form = loadReportForm();
        QVERIFY(form.ok());
        const ControlDef* c = findControl(form.value(), number);
        // Stops before the dereferences below if the number is not in the form.
        QVERIFY(c);
        QCOMPARE(c->band, band);
        QCOMPARE(c->kind, kind);
        // The kind expected by the row decides which members are compared. The line above has
        // already shown that the control's own kind is the same.
        QCOMPARE(kind == ControlKind::VariableText ? c->picture + QLatin1Char(' ') + c->binding
                                                   : c->text,
                 content);
        // The extra parentheses are needed: braces do not protect commas from the preprocessor,
        // which would otherwise see more than two arguments.
        QCOMPARE((QList<int>{c->xMm, c->yMm, c->widthMm, c->heightMm}), geometry);
        QCOMPARE(c->align, align);
        QCOMPARE(c->pointSize, pointSize);
        QCOMPARE(c->weight, weight);
        QCOMPARE(c->hidden, hidden);
    }

    // Pins the form's rules by place, since they are not looked up by number. Each becomes "band
    // x,y widthxheight".
    void rules()
    {
        const Result<FormDef> form = loadReportForm();
        QStringList rules;
        for (const ControlDef& c : form->controls)
            if (c.kind == ControlKind::Rule)
                rules << QStringLiteral("%1 %2,%3 %4x%5")
                             .arg(int(c.band))
                             .arg(c.xMm)
                             .arg(c.yMm)
                             .arg(c.widthMm)
                             .arg(c.heightMm);
        // All three are horizontal lines of height 0. The first lies at y 21 of a header band that
        // starts at 15, so at 36 on the sheet: under the headings at 15 + 15 = 30 and above the
        // detail area at 40.
        QCOMPARE(rules, (QStringList{"0 0,21 178x0", "2 0,0 178x0", "3 0,1 178x0"}));
    }

    // Each row breaks one thing in an otherwise acceptable form and gives the reason the loader
    // must report. An empty reason marks the row that is not JSON at all, which badForms() checks
    // differently.
    void badForms_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        // `head` and `bands` are runs of members without the outer braces, each ending in a comma.
        // A row adds "{", the pieces it needs and a last member without a comma, so a new row must
        // close the object itself.
        const QByteArray head =
            R"("format":"colvane-report-form","version":1,"paper":"A4","unit":"mm",)"
            R"("font":{"family":"Times New Roman","pointSize":9},)"
            R"("detailArea":{"x":20,"y":40,"width":178,"height":215},)";
        // These are the four bands the loader insists on, as the message of the "no bands" row
        // lists them. With them present, the rows below get past that check and fail for their own
        // reason.
        const QByteArray bands =
            R"("bands":[{"kind":"pageHeader","number":0,"x":20,"y":15,"width":178,"height":11},)"
            R"({"kind":"detail","number":-1,"x":0,"y":0,"width":178,"height":4},)"
            R"({"kind":"pageFooter","number":0,"x":20,"y":265,"width":178,"height":9},)"
            R"({"kind":"pageForm","number":0,"x":20,"y":10,"width":178,"height":260}],)";
        QTest::newRow("not json") << QByteArray("{\n  \"format\": nope") << QString();
        // Nearly everything is absent here, yet the format is what gets reported: it is checked
        // before the other members. The version row shows the same for the version.
        QTest::newRow("foreign") << QByteArray(R"({"format":"other"})")
                                 << QStringLiteral("not a report form");
        QTest::newRow("version") << QByteArray(R"({"format":"colvane-report-form","version":2})")
                                 << QStringLiteral("unsupported form version 2");
        QTest::newRow("no bands")
            << QByteArray("{" + head + R"("bands":[],"controls":[]})")
            << QStringLiteral(
                   "form: a page header, detail, page footer and page form band are needed");
        QTest::newRow("fraction")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"detail","kind":"fixedText","x":1.5,"y":0}]})")
            << QStringLiteral("control entry 1: \"x\" must be a whole number from -1000 to 1000");
        // "Entry" in these messages is the position in the controls array, counted from 1, and not
        // the control's number: the second entry is at fault here although both have number 1.
        QTest::newRow("twice")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"detail","kind":"fixedText","x":1,"y":0},{"number":1,"band":"detail","kind":"fixedText","x":1,"y":0}]})")
            << QStringLiteral("control entry 2: control number 1 appears twice");
        QTest::newRow("unbound")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"detail","kind":"variableText","x":1,"y":0}]})")
            << QStringLiteral("control entry 1: a variable text needs a binding");
        QTest::newRow("unknown kind")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"detail","kind":"button","x":1,"y":0}]})")
            << QStringLiteral("control entry 1: unknown kind \"button\"");
        // `head` is const and replace() changes its object in place, so the row works on a copy.
        QTest::newRow("unknown paper")
            << QByteArray("{" + QByteArray(head).replace("\"A4\"", "\"B7\"") + bands +
                          R"("controls":[]})")
            << QStringLiteral("form: unknown paper \"B7\" (A4, A5, A3, Letter, Legal, or "
                              "{\"width\": ..., \"height\": ...} in the form's unit)");
        // The quoted name is replaced by a JSON object, the other form "paper" may take. Width 0
        // falls just under the lower limit of 1, while the height is acceptable.
        QTest::newRow("paper size")
            << QByteArray("{" + QByteArray(head).replace("\"A4\"", R"({"width":0,"height":100})") +
                          bands + R"("controls":[]})")
            << QStringLiteral("paper: \"width\" must be a whole number from 1 to 1000");
        QTest::newRow("orientation")
            << QByteArray("{" + head + R"("orientation":"sideways",)" + bands + R"("controls":[]})")
            << QStringLiteral("form: unknown orientation \"sideways\" (portrait or landscape)");
        // A5 is 148 x 210 mm, which is 148 * 25 / 25.4 = 145.7 by 206.7 in form millimetres. The
        // area reaches from 20 to 20 + 178 = 198 and from 40 to 40 + 215 = 255. It is named first,
        // although the footer band at y 265 lies outside too.
        QTest::newRow("band off the sheet")
            << QByteArray("{" + QByteArray(head).replace("\"A4\"", "\"A5\"") + bands +
                          R"("controls":[]})")
            << QStringLiteral("detailArea lies outside the sheet (145.7 x 206.7 form mm): it "
                              "spans x 20 to 198, y 40 to 255");
        // Control positions are turned into sheet positions before the check: y 265 of the footer
        // band + 40 = 305, plus height 5 = 310, beyond 292.3. Without a width the control spans x
        // 20 to 20.
        QTest::newRow("control off the sheet")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"pageFooter","kind":"fixedText","x":0,"y":40,"height":5}]})")
            << QStringLiteral("control entry 1 lies outside the sheet (206.7 x 292.3 form mm): "
                              "it spans x 20 to 20, y 305 to 310");
        QTest::newRow("unknown binding")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"detail","kind":"variableText","binding":"sum","x":1,"y":0}]})")
            << QStringLiteral("control entry 1: unknown binding \"sum\" (pageNumber, "
                              "pageHeaderText, leftText, rightText, headText, footText, total)");
        QTest::newRow("total without its column")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"pageFooter","kind":"variableText","binding":"total","scope":"page","x":1,"y":0}]})")
            << QStringLiteral("control entry 1: \"column\" is missing");
        // Column 1 does not exist either, as this form defines no columns. The scope is reported,
        // so it is checked before the column number is held against the form.
        QTest::newRow("total of an unknown scope")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"pageFooter","kind":"variableText","binding":"total","column":1,"scope":"grand","x":1,"y":0}]})")
            << QStringLiteral("control entry 1: unknown scope \"grand\" (page, carried, report)");
        QTest::newRow("total of a column the form lacks")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"pageFooter","kind":"variableText","binding":"total","column":4,"scope":"report","x":1,"y":0}]})")
            << QStringLiteral(
                   "control entry 1: \"column\" 4 is not a column of the form (it has 0)");
        // Heading 3 exists, but no control has number 13, so the column's field cannot be
        // resolved.
        QTest::newRow("column of no control")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":3,"band":"pageHeader","kind":"fixedText","x":1,"y":0}],)"
                   R"("columns":[{"heading":3,"field":13}]})")
            << QStringLiteral("column 1: \"field\" must name a fixed text of the detail line");
        // `bands` defines no secondDetail, and a control cannot be placed without the origin of
        // its band.
        QTest::newRow("no band")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"secondDetail","kind":"fixedText","x":1,"y":0}]})")
            << QStringLiteral("control entry 1: its band is not defined");
        // A rule needs no number: this entry has none and is refused for its style alone.
        QTest::newRow("unknown rule style")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"band":"pageFooter","kind":"rule","x":0,"y":0,"width":9,"style":"wavy"}]})")
            << QStringLiteral("control entry 1: unknown style \"wavy\"");
        QTest::newRow("style of a text")
            << QByteArray(
                   "{" + head + bands +
                   R"("controls":[{"number":1,"band":"pageFooter","kind":"fixedText","x":1,"y":0,"style":"dotted"}]})")
            << QStringLiteral("control entry 1: only rules have a style");
    }
    // Writes the row's JSON to a file, loads it and compares the error text. The directory object
    // has to outlive the load, as its destructor removes the file.
    void badForms()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = test::writeFormFile(dir, json);
        QVERIFY(!path.isEmpty());
        const Result<FormDef> form = loadReportForm(path);
        QVERIFY(!form.ok());
        // For broken JSON the position is followed by the parser's own wording, so only the start
        // is compared. The other rows pin the message to its last character, path included.
        if (reason.isEmpty())
            QVERIFY2(form.error().startsWith(QStringLiteral("The report form ") + path +
                                             QStringLiteral(" is not JSON: line 2, column 13: ")),
                     qPrintable(form.error()));
        else
            QCOMPARE(form.error(), QStringLiteral("The report form ") + path +
                                       QStringLiteral(" is invalid: ") + reason);
    }

    // Named papers in the world's millimetres, drawn in form millimetres (1/25 inch), turned
    // by the orientation; a size of the form's own is taken in its unit.
    void papers_data()
    {
        QTest::addColumn<QByteArray>("paper");
        QTest::addColumn<QByteArray>("orientation");
        QTest::addColumn<QSizeF>("sheetMm");
        QTest::addColumn<QString>("media");
        // An inch is 25.4 mm in the world and 25 mm on the form, hence the factor. A4's width
        // becomes 210 * 25 / 25.4, about 206.69.
        const double k = 25.0 / 25.4;
        // An empty orientation cell makes papers() leave the member out of the JSON, which has to
        // give the upright sheet.
        QTest::newRow("A4") << QByteArray("\"A4\"") << QByteArray() << QSizeF(210 * k, 297 * k)
                            << QStringLiteral("iso_a4_210x297mm");
        // Landscape swaps the sheet's sides, but the media name stays that of the upright paper.
        QTest::newRow("A4 landscape")
            << QByteArray("\"A4\"") << QByteArray("landscape") << QSizeF(297 * k, 210 * k)
            << QStringLiteral("iso_a4_210x297mm");
        // The lower-case name shows that paper names are matched without regard to case.
        QTest::newRow("A3") << QByteArray("\"a3\"") << QByteArray("portrait")
                            << QSizeF(297 * k, 420 * k) << QStringLiteral("iso_a3_297x420mm");
        QTest::newRow("Letter landscape")
            << QByteArray("\"Letter\"") << QByteArray("landscape") << QSizeF(279.4 * k, 215.9 * k)
            << QStringLiteral("na_letter_8.5x11in");
        QTest::newRow("Legal") << QByteArray("\"Legal\"") << QByteArray()
                               << QSizeF(215.9 * k, 355.6 * k)
                               << QStringLiteral("na_legal_8.5x14in");
        // No factor applies to the sheet, since the size is already in form millimetres. The media
        // name goes the other way, 250 * 25.4 / 25 = 254.0 and 300 * 25.4 / 25 = 304.8, and keeps
        // the sides unturned.
        QTest::newRow("own size, landscape")
            << QByteArray(R"({"width":250,"height":300})") << QByteArray("landscape")
            << QSizeF(300, 250) << QStringLiteral("custom_254.0x304.8mm");
    }
    void papers()
    {
        QFETCH(QByteArray, paper);
        QFETCH(QByteArray, orientation);
        QFETCH(QSizeF, sheetMm);
        QFETCH(QString, media);
        // `paper` goes in as raw JSON, which is why the rows carry the quotes of a name themselves
        // and can pass an object as well.
        QByteArray json = test::smallFormJson(
            R"([{"band":"pageFooter","kind":"rule","x":0,"y":0,"width":100,"height":0}])", paper);
        // Puts the orientation in front of the "unit" key. This relies on smallFormJson() writing
        // that key with exactly these quotes; otherwise nothing would be replaced and the
        // landscape rows would fail.
        if (!orientation.isEmpty())
            json.replace("\"unit\"", "\"orientation\":\"" + orientation + "\",\"unit\"");
        QTemporaryDir dir;
        const QString path = test::writeFormFile(dir, json);
        QVERIFY(!path.isEmpty());
        const Result<FormDef> form = loadReportForm(path);
        QVERIFY2(form.ok(), qPrintable(form.error()));
        // QSizeF compares fuzzily, so rounding in the factor does not matter.
        QCOMPARE(form->paperMm, sheetMm);
        QCOMPARE(form->mediaName, media);
        // The form remembers the path it came from and no longer counts as built in.
        QCOMPARE(form->sourcePath, path);
        QVERIFY(!form->isBuiltIn());
    }

    // The built-in form must describe the same sheet as a default-constructed PageDescription. If
    // either default changes, the other has to follow.
    void builtInFormIsTheDefaultSheet()
    {
        const Result<FormDef> form = loadReportForm();
        QVERIFY(form->isBuiltIn());
        QCOMPARE(form->paperMm, PageDescription{}.paperMm);
        QCOMPARE(form->orientation, PaperOrientation::Printer);
        QVERIFY(!form->usesPageCount);
        QCOMPARE(form->columns.size(), 9);
        // Index 8 is the ninth and last column; its controls are the ones controls_data() lists as
        // heading 9 and field 9.
        QCOMPARE(form->columns.at(8).headingControl, 11);
        QCOMPARE(form->columns.at(8).fieldControl, 21);
    }

    // A file that cannot be read gets a message of its own, distinct from "is not JSON" and "is
    // invalid". What follows the colon is left open.
    void missingFile()
    {
        const Result<FormDef> form = loadReportForm(QStringLiteral("/nonexistent/form.json"));
        QVERIFY(!form.ok());
        QVERIFY(form.error().startsWith(
            QStringLiteral("The report form /nonexistent/form.json cannot be read: ")));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below has to
// stay because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstReportForm)
#include "tst_reportform.moc"
