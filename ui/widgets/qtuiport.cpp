// SPDX-License-Identifier: MIT
#include "ui/widgets/qtuiport.h"

#include "platform/programvalues.h"
#include "ui/widgets/printerselection.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace colvane {

namespace {

constexpr int ProgressMinimumDurationMs = 500;
constexpr int MessageIconPx = 32;

// Fills a progress label's %1 (done) and %2 (total) when it has them.
QString progressText(const QString& label, int done, int total)
{
    // arg() replaces the lowest-numbered marker first, so "Page %1 of %2" with 3 and 10 becomes
    // "Page 3 of 10". A label without %1 is returned as it is.
    return label.contains(QLatin1String("%1")) ? label.arg(done).arg(total) : label;
}

// While a modal dialog waits for the user, the pointer over it is the normal one: the wait
// pointers set by the port are lifted for the dialog's lifetime and put back afterwards.
class NormalPointerWhileModal
{
public:
    // Qt keeps override cursors as a stack, so one call lifts one level: at depth 2, two are
    // popped here and two pushed back in the destructor. The port's own count stays untouched.
    explicit NormalPointerWhileModal(int waitDepth) : m_depth(waitDepth)
    {
        for (int i = 0; i < m_depth; ++i)
            QApplication::restoreOverrideCursor();
    }
    ~NormalPointerWhileModal()
    {
        for (int i = 0; i < m_depth; ++i)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }

private:
    int m_depth;
};

// Stand-in for REPORTPREVIEW when the application installed none: the page count and the
// choice between Print and Exit.
PreviewResult placeholderPreview(const PageQueue& queue)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(queue.count() == 1
                                 ? QStringLiteral("The report has 1 page.")
                                 : QStringLiteral("The report has %1 pages.").arg(queue.count()),
                             &dialog);
    label->setObjectName(QStringLiteral("pageCount"));
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* print = buttons->addButton(QStringLiteral("Print"), QDialogButtonBox::AcceptRole);
    print->setIcon(printerIcon());
    QPushButton* exit = buttons->addButton(QStringLiteral("Exit"), QDialogButtonBox::RejectRole);
    exit->setIcon(cancelIcon());
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    PreviewResult result;
    // Exit, Escape and closing the window all count as not printing; the choices stay unset.
    result.print = dialog.exec() == QDialog::Accepted;
    return result;
}

} // namespace

QtUiPort::QtUiPort() = default;

// Closes what is still open and gives back each wait cursor the port pushed, so that none outlives
// it on the application. The loop ends because each call lowers the depth by one.
QtUiPort::~QtUiPort()
{
    endProgress();
    endWaiting();
    while (m_waitDepth > 0)
        setWaitPointer(false);
}

void QtUiPort::setPreviewProcedure(
    std::function<PreviewResult(const PageQueue&, const PreviewRequest&)> procedure)
{
    m_preview = std::move(procedure);
}

void QtUiPort::message(const QString& text, const QString& caption, MessageIcon icon)
{
    // Declared before the box, so that the wait cursors return only after the box is gone.
    const NormalPointerWhileModal normalPointer(m_waitDepth);
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText); // texts carry the user's data, never markup
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    if (icon == MessageIcon::Printer)
        box.setIconPixmap(printerIcon().pixmap(MessageIconPx, MessageIconPx));
    else
        box.setIcon(QMessageBox::Critical);
    box.exec();
}

void QtUiPort::setWaitPointer(bool on)
{
    // Calls nest: after on, on, off the pointer still waits, with a depth of 1.
    if (on) {
        ++m_waitDepth;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_waitDepth > 0) { // never takes away a cursor someone else set
        --m_waitDepth;
        QApplication::restoreOverrideCursor();
    }
}

bool QtUiPort::selectPrinter(const QString& title)
{
    const NormalPointerWhileModal normalPointer(m_waitDepth);
    return runPrinterSelection(title);
}

PreviewResult QtUiPort::preview(const PageQueue& queue, const PreviewRequest& request)
{
    const NormalPointerWhileModal normalPointer(m_waitDepth);
    return m_preview ? m_preview(queue, request) : placeholderPreview(queue);
}

void QtUiPort::beginProgress(const QString& label, int total)
{
    // A second begin without an end replaces the dialog of the first.
    endProgress();
    m_progressLabel = label;
    // A negative total becomes 0, and a range of 0 to 0 makes Qt show a busy bar instead of a
    // percentage.
    m_progress =
        std::make_unique<QProgressDialog>(progressText(label, 0, total), QStringLiteral("Cancel"),
                                          0, std::max(total, 0), QApplication::activeWindow());
    m_progress->setWindowModality(Qt::ApplicationModal);
    m_progress->setMinimumDuration(ProgressMinimumDurationMs);
    // Otherwise the dialog would reset and hide itself on reaching the maximum, before
    // endProgress().
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setValue(0);
}

bool QtUiPort::stepProgress(int done)
{
    // A step outside begin and end has nothing to show and never cancels.
    if (!m_progress)
        return true;
    m_progress->setLabelText(progressText(m_progressLabel, done, m_progress->maximum()));
    // The bar stops at the maximum: step 7 of 5 leaves it at 5, though a label with %1 says 7.
    m_progress->setValue(std::min(done, m_progress->maximum()));
    // Delivers a pending click on Cancel before the answer is read.
    QCoreApplication::processEvents();
    return !m_progress->wasCanceled();
}

bool QtUiPort::keepWaiting(const QString& label)
{
    // An open progress dialog serves the wait too: it keeps its own label, and its Cancel answers
    // for the wait.
    QProgressDialog* shown = m_progress.get();
    if (!shown) {
        // Made on the first call and kept for the repeated ones, since a new dialog each time
        // would start the minimum duration afresh.
        if (!m_waiting) {
            m_waiting = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 0,
                                                          QApplication::activeWindow());
            m_waiting->setWindowModality(Qt::ApplicationModal);
            m_waiting->setMinimumDuration(ProgressMinimumDurationMs);
            m_waiting->setAutoClose(false);
            m_waiting->setAutoReset(false);
            m_waiting->setValue(0);
        }
        shown = m_waiting.get();
        shown->setLabelText(label);
        shown->setValue(0); // shows the dialog once the minimum duration has passed
    }
    // Until a modal dialog stands in front, the user's input waits: nothing may start
    // another run meanwhile.
    QCoreApplication::processEvents(shown->isVisible() ? QEventLoop::AllEvents
                                                       : QEventLoop::ExcludeUserInputEvents);
    return !shown->wasCanceled();
}

void QtUiPort::endWaiting()
{
    if (!m_waiting)
        return;
    m_waiting->close();
    // Dropped rather than just hidden, so that the next wait starts with a new dialog and no old
    // cancel.
    m_waiting.reset();
}

void QtUiPort::endProgress()
{
    // Also called by beginProgress() and the destructor, so finding no dialog is normal.
    if (!m_progress)
        return;
    m_progress->close();
    m_progress.reset();
}

} // namespace colvane
