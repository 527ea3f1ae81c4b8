// SPDX-License-Identifier: MIT
// The port of the library's window mode without a display: every act reaches the window
// port it wraps (a scripted one here), its answer comes back to the builder, and each act
// arrives as the event the scripted port records for the same answer.
#include "capi/observedui.h"
#include "ui/scriptedui.h"

#include <QTest>

using namespace colvane;

namespace {

// The window port: answers from its script, and notes which acts reached it.
class WindowPort : public ScriptedUiPort
{
public:
    // Names of the acts in order of arrival. Each override notes its name before it hands the act
    // to the scripted base, so the list is independent of what the base answers.
    QStringList acts;
    // What keepWaiting() returns. It is held here because that override answers by itself and
    // never asks the scripted base.
    bool waitAnswer = true;

    void message(const QString& text, const QString& caption, MessageIcon icon) override
    {
        acts << QStringLiteral("message");
        ScriptedUiPort::message(text, caption, icon);
    }
    void setWaitPointer(bool on) override
    {
        acts << QStringLiteral("setWaitPointer");
        ScriptedUiPort::setWaitPointer(on);
    }
    bool selectPrinter(const QString& title) override
    {
        acts << QStringLiteral("selectPrinter");
        return ScriptedUiPort::selectPrinter(title);
    }
    PreviewResult preview(const PageQueue& queue, const PreviewRequest& request) override
    {
        acts << QStringLiteral("preview");
        return ScriptedUiPort::preview(queue, request);
    }
    void beginProgress(const QString& label, int total) override
    {
        acts << QStringLiteral("beginProgress");
        ScriptedUiPort::beginProgress(label, total);
    }
    bool stepProgress(int done) override
    {
        acts << QStringLiteral("stepProgress");
        return ScriptedUiPort::stepProgress(done);
    }
    void endProgress() override
    {
        acts << QStringLiteral("endProgress");
        ScriptedUiPort::endProgress();
    }
    // This act and endWaiting() end here without reaching the base, so the base's own event list
    // has no trace of them. The test does not read that list from this port, only acts.
    bool keepWaiting(const QString&) override
    {
        acts << QStringLiteral("keepWaiting");
        return waitAnswer;
    }
    void endWaiting() override { acts << QStringLiteral("endWaiting"); }
    void warning(const QString& text) override
    {
        acts << QStringLiteral("warning");
        ScriptedUiPort::warning(text);
    }
};

// Every act once, in the order of UiPort; the answers joined as text.
QString actOnce(UiPort& port)
{
    // Two page names, in step with the total of 2 given to beginProgress() below. The test writes
    // no page files under these names.
    PageQueue queue;
    queue.append(QStringLiteral("page0001.page"));
    queue.append(QStringLiteral("page0002.page"));
    QStringList answers;
    port.message(QStringLiteral("Unknow method:x"), QStringLiteral("PRINT"), MessageIcon::Stop);
    port.setWaitPointer(true);
    // Only the four acts with an answer add a word, so one string comparison checks all of them in
    // order.
    answers << (port.selectPrinter(QStringLiteral("Select Printer")) ? "printer" : "no printer");
    answers << (port.preview(queue, PreviewRequest{}).print ? "print" : "exit");
    port.beginProgress(QStringLiteral("Printing %1 of %2"), 2);
    // The single step is page 1 of 2: a script that cancels at 1 gives "cancel" here, one that
    // cancels at -1 gives "go on".
    answers << (port.stepProgress(1) ? "go on" : "cancel");
    // Called after a cancelled step as well, so both rows of the test make the same ten acts.
    port.endProgress();
    answers << (port.keepWaiting(QStringLiteral("Waiting")) ? "wait" : "stop waiting");
    port.endWaiting();
    port.warning(QStringLiteral("no such file"));
    return answers.join(QLatin1Char(','));
}

} // namespace

class TestObservedUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actsReachTheWindowPort_data()
    {
        QTest::addColumn<bool>("acceptPrinter");
        QTest::addColumn<bool>("print");
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<bool>("keepWaiting");
        QTest::addColumn<QString>("answers");
        QTest::newRow("all yes") << true << true << -1 << true << "printer,print,go on,wait";
        QTest::newRow("all no") << false << false << 1 << false
                                << "no printer,exit,cancel,stop waiting";
    }

    void actsReachTheWindowPort()
    {
        QFETCH(bool, acceptPrinter);
        QFETCH(bool, print);
        QFETCH(int, cancelAt);
        QFETCH(bool, keepWaiting);
        QFETCH(QString, answers);
        // Both ports get their script from here. The comparison of events at the end means
        // something only while the two are set to answer alike.
        const auto script = [&](ScriptedUiPort& port) {
            port.setPrinterSelectionAnswer(acceptPrinter);
            port.setPreviewAnswer(print ? ScriptedUiPort::PreviewAnswer::Print
                                        : ScriptedUiPort::PreviewAnswer::Exit);
            port.setCancelProgressAt(cancelAt);
        };
        WindowPort window;
        script(window);
        window.waitAnswer = keepWaiting;
        QList<QJsonObject> observedEvents;
        int printersChosen = 0;
        // The callbacks write to the locals by reference, so the event list, the counter and the
        // window port are declared first and outlive this port.
        ObservedUiPort observed(
            window, [&](const QJsonObject& event) { observedEvents << event; },
            [&] { ++printersChosen; });

        // Has to come before the checks below: this run fills the acts, the events and the
        // counter.
        QCOMPARE(actOnce(observed), answers);
        const QStringList everyAct = {
            "message",      "setWaitPointer", "selectPrinter", "preview",    "beginProgress",
            "stepProgress", "endProgress",    "keepWaiting",   "endWaiting", "warning"};
        // Comparing whole lists also catches an act that is passed on twice or out of order.
        QCOMPARE(window.acts, everyAct);
        // The second callback belongs to an accepted selection only: once in the row "all yes",
        // not at all in "all no".
        QCOMPARE(printersChosen, acceptPrinter ? 1 : 0);

        // The same events, answer for answer, as the scripted port's own.
        ScriptedUiPort scripted;
        script(scripted);
        // The answers are left aside, since script() does not set the one to keepWaiting(); only
        // the recorded events count here.
        actOnce(scripted);
        QCOMPARE(observedEvents, scripted.events());
    }
};

// Creates a QCoreApplication and no GUI application, so the test needs neither a display nor a
// platform plugin.
QTEST_GUILESS_MAIN(TestObservedUi)
#include "tst_observedui.moc"
