// SPDX-License-Identifier: MIT
// Report forms of one's own through the builder: chosen by the program or by "RepForm" in the
// default profile, refused with the file and the key when broken, their paper and
// orientation on every page and with the job, more columns, and the built-in form's pages
// unchanged by a copy of it in a file.
#include "builderfixture.h"
#include "engine/reportform.h"
#include "platform/programvalues.h"

#include <QFile>
#include <QTest>

using namespace colvane;
using namespace colvane::testing;

namespace {

// Both sample forms are read straight from the source tree, so an edit to either of them can
// change the line counts and positions expected below.
const QString LetterForm = QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/letter-landscape.json");
const QString A5Form = QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/a5-portrait.json");

// A file that cannot be opened gives an empty array and no failure here; it shows only in what the
// caller does with the bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: a failure is recorded, but the calling test goes on with
// its next statement. The QFile closes as the helper ends, so the bytes are on disk before a form
// is loaded from the path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// ".Open", one column at 1 mm, `lines` detail lines "line 1"..., ".Preview" (exit).
void printLines(int lines)
{
    BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("1"), QStringLiteral("1"));
    // The number in the text is the line's place in the run, counted from 1, so a test can tell
    // from the texts of a page where the page break fell. The field has to be filled before
    // ".Print", which puts out the line.
    for (int line = 1; line <= lines; ++line) {
        Colvane(QStringLiteral(".Fld"), QStringLiteral("line %1").arg(line), QStringLiteral("1"));
        Colvane(QStringLiteral(".Print"));
    }
    Colvane(QStringLiteral(".Preview"));
}

} // namespace

// Each test drives the builder by the commands a program would send, then reads what came out at
// two places: the queued pages after ".Preview", and the requests and printed pages of the
// fixture's printer after ".Flush" and ".Close". The form has to be settled before ".Open",
// whether by setReportFormFile() or by the default profile.
class TstForms : public QObject
{
    Q_OBJECT

    BuilderFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup()
    {
        // A form chosen by setReportFormFile() stays chosen after the run, so the empty name goes
        // back to the built-in form. Without this the next test would print on the sheet of the
        // one before.
        QVERIFY(setReportFormFile({}));
        f.tearDown();
    }

    // The sheet, the lines a page holds and where the page number and the rules stand, for a
    // form chosen by the program and for one named by "RepForm".
    void sheetAndLayout_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("byProfile");
        QTest::addColumn<QSizeF>("sheetMm");
        QTest::addColumn<int>("linesPerPage");
        QTest::addColumn<QString>("pageNumber"); // page 1's
        QTest::addColumn<double>("pageNumberRightMm");
        QTest::addColumn<double>("footerRuleYMm");
        // Pages are measured in form millimetres, 25 to the inch, while paper sizes are in true
        // ones, 25.4 to the inch. Letter's long side of 279.4 mm is 11 inches and so 275 here.
        const double k = 25.0 / 25.4;
        QTest::newRow("Letter landscape") << LetterForm << false << QSizeF(279.4 * k, 215.9 * k)
                                          << 32 << "Page    1 of    3" << 263.0 << 180.0;
        // This form's page number carries no total, so the expected text ends after the number,
        // and the row passes whether or not the count is filled in.
        QTest::newRow("A5 portrait, by RepForm")
            << A5Form << true << QSizeF(148 * k, 210 * k) << 31 << "Page    1" << 133.0 << 174.0;
    }
    void sheetAndLayout()
    {
        QFETCH(QString, form);
        QFETCH(bool, byProfile);
        QFETCH(QSizeF, sheetMm);
        QFETCH(int, linesPerPage);
        QFETCH(QString, pageNumber);
        QFETCH(double, pageNumberRightMm);
        QFETCH(double, footerRuleYMm);
        // Both ways come before printLines(), because the form is taken up at ".Open". The
        // profile's section bears the name of the report, "Invoices", which open() uses when given
        // none.
        if (byProfile)
            f.writeDefaultProfile(
                {QStringLiteral("[Invoices]"), QStringLiteral("RepForm=") + form});
        else
            QVERIFY(setReportFormFile(form));
        // Two full pages and six lines more make three pages: 70 lines split 32, 32 and 6 on
        // Letter, 68 lines split 31, 31 and 6 on A5.
        printLines(2 * linesPerPage + 6);
        QVERIFY2(f.messages().isEmpty(), qPrintable(f.messageTexts().join(u'|')));
        QList<PageDescription> pages = f.queuedPages();
        QCOMPARE(pages.size(), 3);
        // The pages are changed in place, hence the reference that is not const. The total is
        // filled in here, when the number of pages is known; the search for "Page    1 of    3"
        // depends on it.
        for (PageDescription& page : pages) {
            QCOMPARE(page.paperMm, sheetMm);
            resolvePageCounts(page, int(pages.size()));
        }
        const QStringList first = BuilderFixture::allTexts(pages.at(0));
        QVERIFY(first.contains(QStringLiteral("line %1").arg(linesPerPage)));
        QVERIFY(!first.contains(QStringLiteral("line %1").arg(linesPerPage + 1)));
        const auto number = std::find_if(pages.at(0).texts.cbegin(), pages.at(0).texts.cend(),
                                         [&](const PageText& t) { return t.text == pageNumber; });
        QVERIFY2(number != pages.at(0).texts.cend(), qPrintable(first.join(u'|')));
        // The right edge is worked out from the left edge and the width, so the check holds for
        // the place where the number ends, however wide its text is.
        QCOMPARE(number->xMm + number->widthMm, pageNumberRightMm);
        QVERIFY(std::any_of(pages.at(0).rules.cbegin(), pages.at(0).rules.cend(),
                            [&](const PageRule& r) { return r.y1Mm == footerRuleYMm; }));

        // The job asks for the form's paper and orientation.
        PreviewOutcome = 1;
        // With PreviewOutcome set to 1 beforehand, these two commands bring the queued pages to
        // the fixture's printer as one request with three printed pages.
        Colvane(QStringLiteral(".Flush"));
        Colvane(QStringLiteral(".Close"));
        QCOMPARE(f.printer->requests.size(), 1);
        const PrintChoices& choices = f.printer->requests.at(0).choices;
        // The expected paper name and orientation come from loading the same file again, not from
        // constants. The result is used without a check because the run above has already printed
        // with this form and shown no message.
        const Result<FormDef> def = loadReportForm(form);
        QCOMPARE(choices.media, def->mediaName);
        QCOMPARE(choices.landscape,
                 std::optional<bool>(def->paperMm.width() > def->paperMm.height()));
        QCOMPARE(f.printer->printed.size(), 3);
    }

    // The built-in form leaves paper and orientation open. An empty optional is not the same as
    // false, which would be a request for portrait, as the A5 form makes.
    void builtInFormAsksForNoPaper()
    {
        printLines(3);
        PreviewOutcome = 1;
        Colvane(QStringLiteral(".Flush"));
        Colvane(QStringLiteral(".Close"));
        QCOMPARE(f.printer->requests.size(), 1);
        QCOMPARE(f.printer->requests.at(0).choices.media, QString());
        QCOMPARE(f.printer->requests.at(0).choices.landscape, std::optional<bool>());
    }

    // A copy of the built-in form in a file gives the same pages, byte for byte.
    void builtInFormCopiedGivesTheSamePages()
    {
        // 60 lines run over to a second page, so the page break and the second page's texts are
        // compared too. The foot text holds the time of the run; the bytes can match because the
        // fixture keeps the clock still.
        printLines(60);
        QList<QByteArray> builtIn;
        for (const PageDescription& page : f.queuedPages())
            builtIn << encodePage(page);
        // The first run's pages are encoded before it is closed, and it is closed before the form
        // changes, since a form is taken up at ".Open".
        Colvane(QStringLiteral(".Close"));
        const QString copy = f.path(QStringLiteral("copy.json"));
        writeFile(copy, builtInReportFormText());
        QVERIFY(setReportFormFile(copy));
        printLines(60);
        QList<QByteArray> copied;
        for (const PageDescription& page : f.queuedPages())
            copied << encodePage(page);
        // Checked before the contents, as two empty lists would compare equal and prove nothing.
        QCOMPARE(copied.size(), 2);
        QCOMPARE(copied, builtIn);
    }

    void brokenFormsAreRefused()
    {
        const QString broken = f.path(QStringLiteral("broken.json"));
        // Only the paper name is spoilt and the rest of the form stays valid, so the refusal can
        // be about nothing else.
        writeFile(broken, QByteArray(readAll(LetterForm)).replace("\"Letter\"", "\"B7\""));
        const Status refused = setReportFormFile(broken);
        QVERIFY(!refused);
        // The whole message is compared: the file's path, the place in the form, the value found
        // and the values that are accepted.
        QCOMPARE(refused.message, QStringLiteral("The report form ") + broken +
                                      QStringLiteral(" is invalid: form: unknown paper \"B7\" (A4, "
                                                     "A5, A3, Letter, Legal, or {\"width\": ..., "
                                                     "\"height\": ...} in the form's unit)"));

        // Named by the profile: the stop message at ".Open", and nothing of the run prints.
        f.writeDefaultProfile({QStringLiteral("[Invoices]"), QStringLiteral("RepForm=") + broken});
        // printLines() sends all its commands although ".Open" has already failed. The later ones
        // must neither add a message nor queue a page, which the comparison with a list of exactly
        // one text and the empty queue show.
        printLines(3);
        QCOMPARE(
            f.messageTexts(),
            QStringList{QStringLiteral("The report form could not be loaded: ") + refused.message});
        QVERIFY(f.queuedPages().isEmpty());
        // The same steps that give one request in sheetAndLayout() give none here, so the missing
        // request is due to the refused form and not to the preview's outcome.
        PreviewOutcome = 1;
        Colvane(QStringLiteral(".Flush"));
        Colvane(QStringLiteral(".Close"));
        QVERIFY(f.printer->requests.isEmpty());
        QVERIFY(f.notifications.isEmpty());
    }

    // A form of eleven columns: Rep9 and Rep10 of the INI file, ".XPos" and ".Fld" reach
    // columns 10 and 11; the built-in form has nine and ignores them.
    void elevenColumns_data()
    {
        QTest::addColumn<bool>("eleven");
        QTest::newRow("eleven columns") << true;
        QTest::newRow("built-in form") << false;
    }
    void elevenColumns()
    {
        QFETCH(bool, eleven);
        if (eleven) {
            QByteArray json = readAll(LetterForm);
            // Each added column needs two controls, a heading in the page header and a field in
            // the detail band, both at the same x. They start hidden, as an unused column does;
            // the INI entry with a position is what shows them.
            const QByteArray extra =
                R"({"number": 26, "band": "pageHeader", "kind": "fixedText", "text": "10", "x": 190, "y": 15, "weight": 700, "hidden": true},)"
                "\n    "
                R"({"number": 27, "band": "pageHeader", "kind": "fixedText", "text": "11", "x": 215, "y": 15, "weight": 700, "hidden": true},)"
                "\n    "
                R"({"number": 28, "band": "detail", "kind": "fixedText", "text": "10", "x": 190, "y": 0, "hidden": true},)"
                "\n    "
                R"({"number": 29, "band": "detail", "kind": "fixedText", "text": "11", "x": 215, "y": 0, "hidden": true},)"
                "\n    ";
            // The replacement hangs on the sample's exact line break and indent after "controls".
            // If the sample is laid out differently nothing is inserted, and the column list below
            // then names controls 26 to 29 that are not in the form.
            json.replace("\"controls\": [\n    ", "\"controls\": [\n    " + extra);
            QByteArray columns = "\"columns\": [";
            // The first nine columns keep their usual controls, heading c + 2 and field c + 12:
            // column 1 has 3 and 13, column 9 has 11 and 21. Each entry ends in a comma, so the
            // last two columns can follow directly.
            for (int c = 1; c <= 9; ++c)
                columns += QStringLiteral(R"({"heading": %1, "field": %2}, )")
                               .arg(c + 2)
                               .arg(c + 12)
                               .toUtf8();
            columns += R"({"heading": 26, "field": 28}, {"heading": 27, "field": 29}],)";
            // The list goes in front of "bands" as a key of its own; its closing comma is needed
            // because "bands" follows.
            json.replace("\"bands\":", columns + "\n  \"bands\":");
            const QString path = f.path(QStringLiteral("eleven.json"));
            writeFile(path, json);
            const Status chosen = setReportFormFile(path);
            QVERIFY2(chosen, qPrintable(chosen.message));
        }
        // The keys count from 0 and the columns from 1, so Rep9 is column 10 and Rep10 column 11.
        // The first four characters hold the position and the heading starts at the fifth, hence
        // the padding after short numbers.
        f.writeIni(QStringLiteral("Kovo.Ini"),
                   {QStringLiteral("[Invoices]"), QStringLiteral("Rep0=1   No"),
                    QStringLiteral("Rep1=20  Two"), QStringLiteral("Rep2=40  Three"),
                    QStringLiteral("Rep3=60  Four"), QStringLiteral("Rep4=80  Five"),
                    QStringLiteral("Rep5=100 Six"), QStringLiteral("Rep6=120 Seven"),
                    QStringLiteral("Rep7=140 Eight"), QStringLiteral("Rep8=160 Nine"),
                    QStringLiteral("Rep9=190 Ten"), QStringLiteral("Rep10=215 Eleven")});
        BuilderFixture::open();
        Colvane(QStringLiteral(".Ini"), QStringLiteral(".\\Kovo.Ini"));
        Colvane(QStringLiteral(".Fld"), QStringLiteral("ten"), QStringLiteral("10"));
        Colvane(QStringLiteral(".Fld"), QStringLiteral("eleven"), QStringLiteral("11"));
        Colvane(QStringLiteral(".Print"));
        Colvane(QStringLiteral(".Preview"));
        const QList<PageDescription> pages = f.queuedPages();
        QCOMPARE(pages.size(), 1);
        const QStringList texts = BuilderFixture::allTexts(pages.at(0));
        // Case tells the two sources apart: "Ten" is the heading from the INI file, "ten" the
        // value given by ".Fld". All four must be there with the wider form and none with the
        // built-in one.
        for (const QString& shown : {QStringLiteral("Ten"), QStringLiteral("Eleven"),
                                     QStringLiteral("ten"), QStringLiteral("eleven")})
            QCOMPARE(texts.contains(shown), eleven);
        // Column 9 is in both forms. Its heading proves that the INI file was read, so with the
        // built-in form the missing texts are not just the result of an unread file.
        QVERIFY(texts.contains(QStringLiteral("Nine")));
    }
};

// This main function makes a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstForms)
#include "tst_forms.moc"
