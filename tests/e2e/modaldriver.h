// SPDX-License-Identifier: MIT
#pragma once
// Answers the modal windows of a report run as a person would, one expected window at a
// time. Each step names the class of the modal window it waits for (QPrintDialog,
// colvane::PreviewWindow, QMessageBox) and what to do with it; a repeating timer polls
// QApplication::activeModalWidget() while the run is blocked in that window's loop. A modal
// window of another class, or one after the last step, is recorded as unexpected and
// closed; a step that does not come within the timeout is recorded as a failure and every
// open modal window is closed, so that a test fails clearly instead of hanging.
// The progress windows the program shows when work or a printer takes longer than their
// delay (a QProgressDialog, "Printing page <n> of <total>" or "Waiting for the printer
// <name>", which the program closes itself) are no step: whether one shows depends on the
// machine's speed, and a person lets it be. The driver records each in seen() and
// waitsSeen(), answers nothing and goes on waiting for the next step; whileWaiting() lets a
// test act when one shows.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAbstractButton;
class QWidget;

namespace colvane::testing {

class ModalDriver : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(QWidget*)>;

    explicit ModalDriver(int stepTimeoutMs = 120000, QObject* parent = nullptr);
    ~ModalDriver() override;

    // Appends a step: the next modal window must inherit `className`; `act` answers it.
    void expect(const char* className, Action act);
    // Starts polling; call before the action that opens the first window.
    void start();
    // Stops polling; a step not reached by now is a failure.
    void finish();
    // Runs `act` each time a progress window shows (once per window).
    void whileWaiting(Action act) { m_whileWaiting = std::move(act); }

    // Everything that went wrong, one sentence each; empty when the run went as scripted.
    QStringList failures() const { return m_failures; }
    // The modal windows seen, in order, as "<class>: <window title>".
    QStringList seen() const { return m_seen; }
    // How many progress windows showed.
    int waitsSeen() const { return m_waitsSeen; }

    // True when `modal` is one of the program's progress windows.
    static bool isWaitingWindow(QWidget* modal);

private:
    struct Step
    {
        QString className;
        Action act;
    };
    void poll();
    static void closeModal(QWidget* modal);
    static QString describe(QWidget* modal);

    QList<Step> m_steps;
    QTimer m_timer;
    int m_stepTimeoutMs;
    qint64 m_waitingSinceMs = 0;
    QPointer<QWidget> m_answered; // the last window acted on; skipped while it still shows
    QPointer<QWidget> m_waiting;  // the progress window last seen; let be while it shows
    Action m_whileWaiting;
    int m_waitsSeen = 0;
    QStringList m_failures;
    QStringList m_seen;
};

// What a person sets in the printer selection besides the printer; a zero or false member
// leaves its control as the dialog shows it.
struct SelectionSettings
{
    int copies = 0;
    bool twoSidedLongEdge = false;
    int fromPage = 0; // with toPage: prints the pages from fromPage to toPage
    int toPage = 0;
};

// Common answers.
// The printer selection: picks `queue` in the printer list, sets `settings` and presses the
// dialog's OK button ("Print"). An unknown queue, or a setting the dialog does not offer
// (a control missing or disabled), is recorded in `failures` and the dialog cancelled.
ModalDriver::Action choosePrinter(const QString& queue, QStringList* failures,
                                  const SelectionSettings& settings = {});
// Presses the dialog's Cancel button.
ModalDriver::Action cancelDialog();
// The preview window's toolbar button `control` (17 Print, 18 Exit) as a person finds it: the
// visible button with the tooltip that the preview's form gives that control; null when
// there is none.
QAbstractButton* previewButton(QWidget* preview, int control);
// The page count the preview window shows beside its page box ("of 12"); -1 when none shows.
int previewPageCount(QWidget* preview);
// Clicks toolbar button `control` of the preview window (previewButton); closes the window
// when there is no such button.
ModalDriver::Action clickPreviewButton(int control);
// Keeps the message box's text and caption as "<caption>|<text>" and presses OK.
ModalDriver::Action readMessage(QStringList* messages);

} // namespace colvane::testing
