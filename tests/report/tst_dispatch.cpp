// SPDX-License-Identifier: MIT
// Method matching, the abort state, the builder's messages, text capacities and the calls
// that have no open report to act on.
#include "builderfixture.h"
#include "platform/programvalues.h"
#include "report/columns.h"

#include <QFile>
#include <QTest>

using namespace colvane;
using namespace colvane::testing;

namespace {
// Checks how Colvane() picks a method from its text and what a call does in each state of the
// builder: no report open, report open, or selection cancelled. Each test makes plain Colvane()
// calls and then reads the effect from runState(), from the events of the UI port, and from the
// fake printer and the notifications. Silence counts as a result too, so many tests clear the
// events after their preparation and then demand an empty list. The parameters are optional values
// because an omitted one and an empty one can lead to different behaviour.
const std::optional<QString> Omitted = std::nullopt;
}

class DispatchTest : public QObject
{
    Q_OBJECT
    BuilderFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void openMatching_data();
    void openMatching();
    void otherMethodsAnyCase_data();
    void otherMethodsAnyCase();
    void printerSelectionOnlyWhenParam3Omitted_data();
    void printerSelectionOnlyWhenParam3Omitted();
    void cancelledSelectionIgnoresEverythingUntilNextOpen();
    void cancelledSelectionOverAnOpenRunEndsThatRun();
    void messages_data();
    void messages();
    void openWithoutNameLeavesOpenReportWithEmptyTexts();
    void capacities_data();
    void capacities();
    void idleCallsDoNothing_data();
    void idleCallsDoNothing();
    void idleVarSetsTextIdleIniReadsNothing();
    void openOverAnOpenRunStartsAfresh();
    void waitPointerAroundPrinterSelection_data();
    void waitPointerAroundPrinterSelection();
    void unusableFormIsReportedAtOpen();
};

// The whole method text must match, whatever its case, and only trailing blanks are dropped. A
// leading blank or a trailing tab makes it unknown. The message repeats the text as it was given,
// so " .Open" shows a blank after the colon.
void DispatchTest::openMatching_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    QTest::newRow("mixed case") << ".Open" << true << "";
    QTest::newRow("upper case") << ".OPEN" << true << "";
    QTest::newRow("lower case") << ".open" << true << "";
    QTest::newRow("trailing blanks") << ".Open   " << true << "";
    QTest::newRow("leading blank") << " .Open" << false << "Unknow method: .Open";
    QTest::newRow("more behind") << ".Openx" << false << "Unknow method:.Openx";
    QTest::newRow("prefix only") << ".Op" << false << "Unknow method:.Op";
    QTest::newRow("empty") << "" << false << "Unknow method:";
    QTest::newRow("two methods") << ".Preview.Flush" << false << "Unknow method:.Preview.Flush";
    QTest::newRow("trailing tab") << ".Open\t" << false << "Unknow method:.Open\t";
}

void DispatchTest::openMatching()
{
    QFETCH(QString, method);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    Colvane(method, QStringLiteral("Invoices"), QString());
    QCOMPARE(runState().engine->isOpen(), opens);
    // Comparing the whole list also checks that a successful open shows no message.
    QCOMPARE(f.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(f.messages().first().caption, QStringLiteral("PRINT"));
        QCOMPARE(f.messages().first().icon, QStringLiteral("stop"));
    }
}

void DispatchTest::otherMethodsAnyCase_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("xpos") << ".xpos";
    QTest::newRow("XPOS blanks") << ".XPOS  ";
    QTest::newRow("XPos") << ".XPos";
}

// Uses .XPos as the example, since its effect can be read directly from the control: column 2
// moves to 50 and becomes visible.
void DispatchTest::otherMethodsAnyCase()
{
    QFETCH(QString, method);
    BuilderFixture::open();
    Colvane(method, QStringLiteral("50"), QStringLiteral("2"));
    QCOMPARE(runState().engine->x(fieldControl(2)), 50);
    QCOMPARE(runState().engine->isHidden(fieldControl(2)), false);
    QVERIFY(f.messageTexts().isEmpty());
}

// What counts is whether Param3 was passed, not what it holds. An empty text suppresses the
// selection just as "x" does.
void DispatchTest::printerSelectionOnlyWhenParam3Omitted_data()
{
    QTest::addColumn<std::optional<QString>>("param3");
    QTest::addColumn<int>("selections");
    QTest::newRow("omitted") << Omitted << 1;
    QTest::newRow("empty text") << std::optional<QString>(QString()) << 0;
    QTest::newRow("some text") << std::optional<QString>(QStringLiteral("x")) << 0;
}

void DispatchTest::printerSelectionOnlyWhenParam3Omitted()
{
    QFETCH(std::optional<QString>, param3);
    QFETCH(int, selections);
    Colvane(QStringLiteral(".Open"), QStringLiteral("Invoices"), param3);
    const QList<QJsonObject> shown = f.ui.events(QStringLiteral("printer-selection"));
    QCOMPARE(shown.size(), selections);
    // The title is read only when a selection is expected, because first() must not be called on
    // an empty list.
    if (selections)
        QCOMPARE(shown.first().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Select Printer - you can abort while previewing"));
    QVERIFY(runState().engine->isOpen());
}

// A cancelled selection sets abortFlag to 999. From then on calls are dropped without effect, even
// those that would normally show a message, until the next .Open sets the flag back to 0.
void DispatchTest::cancelledSelectionIgnoresEverythingUntilNextOpen()
{
    // The file has a section for this report, so an .Ini call that got through would find
    // something to apply.
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[Invoices]"), QStringLiteral("Rep0=1   No")});
    f.ui.setPrinterSelectionAnswer(false);
    Colvane(QStringLiteral(".Open"), QStringLiteral("Invoices"));
    QCOMPARE(runState().abortFlag, 999);
    QVERIFY(!runState().engine->isOpen());
    // Drops the event of the selection itself, so that the later check for no events covers only
    // the ignored calls.
    f.ui.clearEvents();

    // The same value is set before the .Flush that does print in openOverAnOpenRunStartsAfresh(),
    // so .Flush is not idle here merely for lack of a preview outcome.
    PreviewOutcome = 1;
    Colvane(QStringLiteral(".Ini"), QStringLiteral(".\\Kovo.Ini"));
    // With an empty name .Ini complains even when no report is open, so silence here comes from
    // the abort state. The same goes for .Bogus below.
    Colvane(QStringLiteral(".Ini"), QString());
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Fld"), QStringLiteral("x"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"));
    Colvane(QStringLiteral(".Flush"));
    Colvane(QStringLiteral(".Close"));
    Colvane(QStringLiteral(".Var"), QStringLiteral("V_X"), QStringLiteral("y"));
    Colvane(QStringLiteral(".Bogus"));
    QVERIFY(f.ui.events().isEmpty());
    QVERIFY(f.notifications.isEmpty());
    QVERIFY(runState().queue.isEmpty());
    // Even the file name was not stored, although .Ini stores it when no report is open and
    // nothing was cancelled.
    QVERIFY(runState().iniFileName.isEmpty());
    QVERIFY(f.printer->requests.isEmpty());

    f.ui.setPrinterSelectionAnswer(true);
    Colvane(QStringLiteral(".Open"), QStringLiteral("Invoices"));
    QCOMPARE(runState().abortFlag, 0);
    QVERIFY(runState().engine->isOpen());
    QCOMPARE(runState().headText, QStringLiteral("Invoices"));
}

void DispatchTest::cancelledSelectionOverAnOpenRunEndsThatRun()
{
    BuilderFixture::open(QStringLiteral("First"));
    Colvane(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    // The names are taken now because the second .Open empties the queue, and the test must still
    // check that the file is gone from disk.
    const QStringList files = runState().queue.pageFiles();
    QCOMPARE(files.size(), 1);
    f.ui.setPrinterSelectionAnswer(false);
    Colvane(QStringLiteral(".Open"), QStringLiteral("Second"));
    QCOMPARE(runState().abortFlag, 999);
    // Cancelling does not go back to the first run. That run is closed, its queued page is
    // deleted, and neither a message nor a notification tells of it.
    QVERIFY(!runState().engine->isOpen());
    QVERIFY(runState().queue.isEmpty());
    QVERIFY(!QFile::exists(files.first()));
    QVERIFY(f.notifications.isEmpty());
    QVERIFY(f.messageTexts().isEmpty());
}

// S() is an omitted parameter and S(QString()) an empty one. For the name in .Open, omitted, empty
// and blank all give the same message.
void DispatchTest::messages_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<std::optional<QString>>("param2");
    QTest::addColumn<std::optional<QString>>("param3");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    using S = std::optional<QString>;
    QTest::newRow("unknown method") << ".Bogus" << S() << S() << "Unknow method:.Bogus"
                                    << "PRINT";
    QTest::newRow("unknown method case kept") << ".bOgUs" << S() << S() << "Unknow method:.bOgUs"
                                              << "PRINT";
    QTest::newRow("open empty") << ".Open" << S(QString()) << S(QString())
                                << ".OPEN. No Procedurename was specified."
                                << "PRINT";
    QTest::newRow("open blank") << ".Open" << S(QStringLiteral("   ")) << S(QString())
                                << ".OPEN. No Procedurename was specified."
                                << "PRINT";
    QTest::newRow("open omitted name")
        << ".Open" << S() << S(QString()) << ".OPEN. No Procedurename was specified."
        << "PRINT";
    QTest::newRow("ini empty") << ".Ini" << S(QString()) << S() << ".INI. No File was specified."
                               << "PRINT";
    QTest::newRow("ini blank") << ".Ini" << S(QStringLiteral("  ")) << S()
                               << ".INI. No File was specified."
                               << "PRINT";
    QTest::newRow("var unknown") << ".Var" << S(QStringLiteral("V_X")) << S(QStringLiteral("t"))
                                 << "Unknow Var Value:V_X"
                                 << "PRINT";
    // The message repeats the variable name with its leading blank and its case unchanged.
    QTest::newRow("var name as given")
        << ".Var" << S(QStringLiteral(" v_l")) << S(QStringLiteral("t")) << "Unknow Var Value: v_l"
        << "PRINT";
    // The section looked up is the name given to .Open, here "Invoices". This row also has a
    // different caption from the others.
    QTest::newRow("ini no section") << ".Ini" << S(QStringLiteral(".\\Missing.Ini")) << S()
                                    << "No report properties was found under Invoices"
                                    << "Print Error";
}

void DispatchTest::messages()
{
    QFETCH(QString, method);
    QFETCH(std::optional<QString>, param2);
    QFETCH(std::optional<QString>, param3);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    // A report must be open for the last row: without one, .Ini stores the file name and never
    // looks for a section, so no message would come.
    BuilderFixture::open();
    f.ui.clearEvents();
    Colvane(method, param2, param3);
    const QList<ShownMessage> shown = f.messages();
    // Exactly one message is allowed, so a call that is reported twice fails as well.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().text, text);
    QCOMPARE(shown.first().caption, caption);
    QCOMPARE(shown.first().icon, QStringLiteral("stop"));
}

// A blank name is reported but the report opens anyway. The head, foot and right texts start
// empty, while procedureName keeps the value of the run before.
void DispatchTest::openWithoutNameLeavesOpenReportWithEmptyTexts()
{
    f.writeIni(QStringLiteral("Kovo.Ini"),
               {QStringLiteral("[Previous]"), QStringLiteral("Rep0=33  From previous")});
    BuilderFixture::open(QStringLiteral("Previous"));
    Colvane(QStringLiteral(".Close"));
    f.ui.clearEvents();

    // Param3 is given as empty text to keep the printer selection away.
    Colvane(QStringLiteral(".Open"), QStringLiteral("  "), QString());
    QCOMPARE(f.messageTexts(),
             QStringList{QStringLiteral(".OPEN. No Procedurename was specified.")});
    QVERIFY(runState().engine->isOpen());
    QCOMPARE(runState().procedureName, QStringLiteral("Previous"));
    QVERIFY(runState().headText.isEmpty());
    QVERIFY(runState().footText.isEmpty());
    QVERIFY(runState().rightText.isEmpty());

    Colvane(QStringLiteral(".Ini"), QStringLiteral(".\\Kovo.Ini"));
    // The section was found under the kept name. Its entry "Rep0=33  From previous" sets column 1:
    // x becomes 33 and the rest, without the blanks between, becomes the heading.
    QCOMPARE(runState().engine->text(headingControl(1)), QStringLiteral("From previous"));
    QCOMPARE(runState().engine->x(fieldControl(1)), 33);
}

// Names are cut to 99 characters and file names to 199. A surrogate pair counts as one character
// and is never split: 98 letters, two emoji and "z" are 101 characters, of which the 98 letters
// and the first emoji remain, stored in 100 UTF-16 units.
void DispatchTest::capacities_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    const QString long120 = QString(120, u'n');
    const QString long250 = QString(250, u'f');
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("name 120") << ".Open" << long120 << QString(99, u'n');
    QTest::newRow("name 99") << ".Open" << QString(99, u'n') << QString(99, u'n');
    QTest::newRow("name pairs") << ".Open"
                                << QString(98, u'n') + emoji + emoji + QStringLiteral("z")
                                << QString(98, u'n') + emoji;
    QTest::newRow("name all pairs") << ".Open" << emoji.repeated(120) << emoji.repeated(99);
    QTest::newRow("ini 250") << ".Ini" << long250 << QString(199, u'f');
    QTest::newRow("ini pairs") << ".Ini" << emoji.repeated(250) << emoji.repeated(199);
}

void DispatchTest::capacities()
{
    QFETCH(QString, method);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    if (method == QLatin1String(".Open")) {
        BuilderFixture::open(value);
        QCOMPARE(runState().procedureName, stored);
        // The head text is taken from the shortened name, not from the parameter.
        QCOMPARE(runState().headText, stored);
    } else {
        BuilderFixture::open();
        Colvane(method, value);
        QCOMPARE(runState().iniFileName, stored);
    }
}

// .Var and .Ini have no row here because they do store their text without an open report.
// idleVarSetsTextIdleIniReadsNothing() covers them.
void DispatchTest::idleCallsDoNothing_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<std::optional<QString>>("param2");
    QTest::addColumn<std::optional<QString>>("param3");
    using S = std::optional<QString>;
    QTest::newRow("xpos") << ".XPos" << S(QStringLiteral("10")) << S(QStringLiteral("1"));
    QTest::newRow("head") << ".Head" << S(QStringLiteral("H")) << S(QStringLiteral("1"));
    QTest::newRow("fld") << ".Fld" << S(QStringLiteral("F")) << S(QStringLiteral("1"));
    QTest::newRow("print") << ".Print" << S() << S();
    QTest::newRow("preview") << ".Preview" << S() << S();
    QTest::newRow("flush") << ".Flush" << S() << S();
    QTest::newRow("close") << ".Close" << S() << S();
}

void DispatchTest::idleCallsDoNothing()
{
    QFETCH(QString, method);
    QFETCH(std::optional<QString>, param2);
    QFETCH(std::optional<QString>, param3);
    // There are two ways to have no open report: none was opened yet, or the last one was closed.
    // Both must behave alike.
    for (bool afterARun : {false, true}) {
        if (afterARun) {
            BuilderFixture::open();
            Colvane(QStringLiteral(".Close"));
            // Removes what the short run itself recorded, so the checks below see the idle call
            // alone.
            f.ui.clearEvents();
            f.notifications.clear();
        }
        PreviewOutcome = 1;
        Colvane(method, param2, param3);
        QVERIFY(f.ui.events().isEmpty());
        QVERIFY(f.notifications.isEmpty());
        QVERIFY(!runState().engine->isOpen());
        QVERIFY(runState().queue.isEmpty());
        QVERIFY(f.printer->requests.isEmpty());
    }
    // The next run is not affected.
    BuilderFixture::open();
    // These checks catch an idle call that was stored for later: the .XPos row would leave column
    // 1 visible, and the .Head and .Fld rows would leave "H" or "F" in place of the placeholder.
    QCOMPARE(runState().engine->isHidden(fieldControl(1)), true);
    QCOMPARE(runState().engine->text(headingControl(1)), QStringLiteral("01"));
    QCOMPARE(runState().engine->text(fieldControl(1)), QStringLiteral("01"));
}

// Without an open report .Var still sets its text, and .Ini keeps the name but does not look into
// the file, so the missing file goes unnoticed. An empty file name is reported even then. The next
// .Open clears both values.
void DispatchTest::idleVarSetsTextIdleIniReadsNothing()
{
    Colvane(QStringLiteral(".Var"), QStringLiteral("V_L"), QStringLiteral("Left"));
    QCOMPARE(runState().leftText, QStringLiteral("Left"));
    Colvane(QStringLiteral(".Ini"), QStringLiteral(".\\Missing.Ini"));
    QCOMPARE(runState().iniFileName, QStringLiteral(".\\Missing.Ini"));
    QVERIFY(f.ui.events().isEmpty());
    Colvane(QStringLiteral(".Ini"), QString());
    QCOMPARE(f.messageTexts(), QStringList{QStringLiteral(".INI. No File was specified.")});
    BuilderFixture::open();
    QVERIFY(runState().leftText.isEmpty());
    QVERIFY(runState().iniFileName.isEmpty());
}

void DispatchTest::openOverAnOpenRunStartsAfresh()
{
    BuilderFixture::open(QStringLiteral("First"));
    Colvane(QStringLiteral(".XPos"), QStringLiteral("30"), QStringLiteral("1"));
    // Sixty lines do not fit on one page. The first page is finished and queued as a file, and the
    // rest stands on a page still being filled, hence one file below.
    for (int i = 0; i < 60; ++i)
        Colvane(QStringLiteral(".Print"));
    PreviewOutcome = 1;
    const QStringList oldFiles = runState().queue.pageFiles();
    QCOMPARE(oldFiles.size(), 1);
    // The job takes the queued page and the unfinished one. The printer's list holds pages, not
    // jobs, so the count of 2 at the end stands for these two.
    Colvane(QStringLiteral(".Flush"));
    f.ui.clearEvents();

    BuilderFixture::open(QStringLiteral("Second"));
    QVERIFY(f.ui.events().isEmpty()); // no notice
    QVERIFY(f.notifications.isEmpty());
    QVERIFY(runState().engine->isOpen());
    // Column 1 was placed in the first run and must be hidden again, although that run was never
    // closed by a call.
    QCOMPARE(runState().engine->isHidden(fieldControl(1)), true);
    QCOMPARE(runState().headText, QStringLiteral("Second"));
    QVERIFY(runState().queue.isEmpty());
    QVERIFY(!QFile::exists(oldFiles.first()));
    // The flushed job of the first run was completed: what the user chose to print printed.
    QCOMPARE(f.printer->printed.size(), 2);
}

void DispatchTest::waitPointerAroundPrinterSelection_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

void DispatchTest::waitPointerAroundPrinterSelection()
{
    QFETCH(bool, accept);
    // Recording is on just for the .Open call, so pointer changes from elsewhere stay out of the
    // list.
    f.ui.setRecordWaitPointer(true);
    f.ui.setPrinterSelectionAnswer(accept);
    Colvane(QStringLiteral(".Open"), QStringLiteral("Invoices"));
    f.ui.setRecordWaitPointer(false);
    QStringList order;
    for (const QJsonObject& e : f.ui.events()) {
        // The pointer state is added to the event name, so one list of strings checks both the
        // order and the on and off values.
        QString kind = e.value(QStringLiteral("event")).toString();
        if (kind == QLatin1String("wait-pointer"))
            kind += e.value(QStringLiteral("on")).toBool() ? QStringLiteral(" on")
                                                           : QStringLiteral(" off");
        order.append(kind);
    }
    // The pointer is on before the selection appears and off after it, and the same order must
    // hold when the user cancels.
    QCOMPARE(order, (QStringList{"wait-pointer on", "printer-selection", "wait-pointer off"}));
    QCOMPARE(runState().engine->isOpen(), accept);
}

void DispatchTest::unusableFormIsReportedAtOpen()
{
    RunState& state = runState();
    // Taking the engine away imitates a form that failed to load, the state in which setUp() would
    // stop a test. The engine is kept in a local so that it can be put back.
    std::unique_ptr<ReportEngine> engine = std::move(state.engine);
    state.formError = QStringLiteral("The report form x is invalid: no bands.");
    Colvane(QStringLiteral(".Open"), QStringLiteral("Invoices"));
    // Later calls must cope with the null engine and stay silent, since the error was already
    // shown at .Open.
    Colvane(QStringLiteral(".XPos"), QStringLiteral("1"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Close"));
    // Put back before the first check, because a failing QCOMPARE leaves the function at once and
    // would destroy the engine with the local.
    state.engine = std::move(engine);
    state.formError.clear();
    const QList<ShownMessage> shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("The report form could not be loaded: "
                                           "The report form x is invalid: no bands."));
    QCOMPARE(shown[0].caption, QStringLiteral("PRINT"));
    QCOMPARE(shown[0].icon, QStringLiteral("stop"));
    // Param3 was omitted, which normally brings up the selection. The form error comes first, so
    // the user is not asked for a printer.
    QCOMPARE(f.eventCount(QStringLiteral("printer-selection")), 0);
    QVERIFY(f.notifications.isEmpty());
}

QTEST_GUILESS_MAIN(DispatchTest)
#include "tst_dispatch.moc"
