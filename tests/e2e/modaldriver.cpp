// SPDX-License-Identifier: MIT
#include "e2e/modaldriver.h"

#include "ui/windowform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

namespace colvane::testing {

namespace {
constexpr int PollIntervalMs = 20;
// The labels of the program's progress windows (report/messages.h).
const QString WaitingLabel = QStringLiteral("Waiting for the printer ");
// isWaitingWindow() compares both labels as prefixes. If the program's wording changes and these
// do not, its progress windows are taken for unexpected dialogs and closed.
const QString PrintingLabel = QStringLiteral("Printing page ");

QDialogButtonBox* buttonBoxOf(QWidget* dialog)
{
    return dialog->findChild<QDialogButtonBox*>();
}

// The dialog's control `name` when it is offered (not hidden, enabled; it may be on a tab
// that is not the current one); otherwise null, with the name appended to `refused`.
template <class W> W* offeredControl(QWidget* dialog, const char* name, QStringList* refused)
{
    W* control = dialog->findChild<W*>(QLatin1String(name));
    // isHidden() rather than !isVisible(): a control on a tab that is not current is invisible,
    // yet was not hidden itself and can still be set.
    if (!control || !control->isEnabled() || control->isHidden()) {
        refused->append(QLatin1String(name));
        return nullptr;
    }
    return control;
}
} // namespace

// A timer does the work because the code that opens a modal dialog is blocked until it closes; the
// timer still fires in the dialog's nested event loop.
ModalDriver::ModalDriver(int stepTimeoutMs, QObject* parent)
    : QObject(parent), m_stepTimeoutMs(stepTimeoutMs)
{
    m_timer.setInterval(PollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
}

ModalDriver::~ModalDriver() = default;

// Steps are met strictly in the order they are added. The class name includes its namespace, as in
// "colvane::PreviewWindow", and a subclass matches too.
void ModalDriver::expect(const char* className, Action act)
{
    m_steps.append({QString::fromLatin1(className), std::move(act)});
}

void ModalDriver::start()
{
    m_waitingSinceMs = QDateTime::currentMSecsSinceEpoch();
    m_timer.start();
}

// Each step still queued becomes a failure. After a timeout the queue is already empty, so that
// step is not reported a second time.
void ModalDriver::finish()
{
    m_timer.stop();
    for (const Step& step : std::as_const(m_steps))
        m_failures.append(QStringLiteral("no %1 was shown").arg(step.className));
    m_steps.clear();
}

QString ModalDriver::describe(QWidget* modal)
{
    QString text = QString::fromLatin1(modal->metaObject()->className()) + QStringLiteral(": ") +
                   modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        text += QStringLiteral(" \"%1\"").arg(box->text());
    else if (auto* progress = qobject_cast<QProgressDialog*>(modal))
        text += QStringLiteral(" \"%1\"").arg(progress->labelText());
    return text;
}

bool ModalDriver::isWaitingWindow(QWidget* modal)
{
    const auto* progress = qobject_cast<QProgressDialog*>(modal);
    return progress && (progress->labelText().startsWith(WaitingLabel) ||
                        progress->labelText().startsWith(PrintingLabel));
}

// A message box is ended by a click on one of its own buttons, so the code that opened it gets a
// regular answer.
void ModalDriver::closeModal(QWidget* modal)
{
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && !box->buttons().isEmpty())
        box->buttons().first()->click();
    else if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

// Each tick looks at the active modal window and does one of three things: checks the time when
// there is nothing new, notes a progress window, or answers a new window with the first step.
void ModalDriver::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // An answered window can stay active for some ticks until it closes; m_answered keeps it from
    // using up the next step.
    if (!modal || !modal->isVisible() || modal == m_answered) {
        // The time counts from start() or the last window that was not a progress window. With a
        // limit of 5000 ms and a start at 1000, 6000 is still in time and 6001 is not.
        if (!m_steps.isEmpty() && nowMs - m_waitingSinceMs > m_stepTimeoutMs) {
            m_failures.append(QStringLiteral("timed out after %1 ms waiting for %2")
                                  .arg(m_stepTimeoutMs)
                                  .arg(m_steps.first().className));
            // Dropped before the windows are closed, so one timeout gives one failure and not one
            // for each later step.
            m_steps.clear();
            // Modal windows can be nested, so all visible ones are closed to let the blocked code
            // return.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isModal())
                    closeModal(w);
        }
        return;
    }
    if (modal == m_waiting)
        return; // still at work or waiting for the printer; the step's time runs on
    // A progress window uses up no step, so tests need not expect it. Remembering it in m_waiting
    // makes m_waitsSeen count windows rather than ticks.
    if (isWaitingWindow(modal)) {
        m_seen.append(describe(modal));
        m_waiting = modal;
        ++m_waitsSeen;
        if (m_whileWaiting)
            m_whileWaiting(modal);
        return;
    }
    m_seen.append(describe(modal));
    // Set before the window is acted on, so a tick that arrives during the action leaves it alone.
    m_answered = modal;
    m_waitingSinceMs = nowMs;
    // An unexpected window is reported and closed, but the first step stays queued for the window
    // it names.
    if (m_steps.isEmpty() || !modal->inherits(m_steps.first().className.toLatin1().constData())) {
        m_failures.append(
            QStringLiteral("unexpected %1%2")
                .arg(describe(modal),
                     m_steps.isEmpty()
                         ? QString()
                         : QStringLiteral(" (waiting for %1)").arg(m_steps.first().className)));
        closeModal(modal);
        return;
    }
    // Taken off the queue before it runs, so a window opened during the action meets the next
    // step.
    const Step step = m_steps.takeFirst();
    step.act(modal);
}

// The queue name and settings are copied into the action, but failures is kept as a pointer and
// has to outlive the driver's run. Settings left at 0 or false are not touched in the dialog.
ModalDriver::Action choosePrinter(const QString& queue, QStringList* failures,
                                  const SelectionSettings& settings)
{
    return [queue, failures, settings](QWidget* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        const int index = printers ? printers->findText(queue) : -1;
        if (index < 0) {
            QStringList offered;
            for (int i = 0; printers && i < printers->count(); ++i)
                offered << printers->itemText(i);
            failures->append(QStringLiteral("the printer selection offers no %1 (offered: %2)")
                                 .arg(queue, offered.join(QStringLiteral(", "))));
            qobject_cast<QDialog*>(dialog)->reject();
            return;
        }
        printers->setCurrentIndex(index);
        QStringList refused;
        if (settings.copies > 0)
            if (auto* copies = offeredControl<QSpinBox>(dialog, "copies", &refused))
                copies->setValue(settings.copies);
        if (settings.twoSidedLongEdge)
            if (auto* duplex = offeredControl<QRadioButton>(dialog, "duplexLong", &refused))
                duplex->setChecked(true);
        if (settings.fromPage > 0) {
            // The range is chosen first because offeredControl() refuses disabled controls, and
            // the page boxes may be disabled until then.
            if (auto* range = offeredControl<QRadioButton>(dialog, "printRange", &refused))
                range->setChecked(true);
            // "to" first: "from" may not pass it.
            if (auto* to = offeredControl<QSpinBox>(dialog, "to", &refused))
                to->setValue(settings.toPage);
            // A spin box clamps without notice: in a dialog standing at 1 to 1, a "from" of 2
            // would stay 1 if "to" were not raised first.
            if (auto* from = offeredControl<QSpinBox>(dialog, "from", &refused))
                from->setValue(settings.fromPage);
        }
        // One refused control cancels the dialog, so no job is printed with only part of the
        // settings. The failure names all refused controls together.
        if (!refused.isEmpty()) {
            failures->append(QStringLiteral("the printer selection does not offer %1 for %2")
                                 .arg(refused.join(QStringLiteral(", ")), queue));
            qobject_cast<QDialog*>(dialog)->reject();
            return;
        }
        QDialogButtonBox* buttons = buttonBoxOf(dialog);
        QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (ok)
            ok->click();
        else
            qobject_cast<QDialog*>(dialog)->accept();
    };
}

ModalDriver::Action cancelDialog()
{
    return [](QWidget* dialog) {
        QDialogButtonBox* buttons = buttonBoxOf(dialog);
        QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
        if (cancel)
            cancel->click();
        else
            qobject_cast<QDialog*>(dialog)->reject();
    };
}

// Finds a button by way of the form: the control's number gives its tooltip, and the visible
// button with that tooltip is the one. An empty tooltip is turned down because it would match any
// button without one.
QAbstractButton* previewButton(QWidget* preview, int control)
{
    const Result<WindowForm> form = loadWindowForm(QStringLiteral(":/forms/preview.json"));
    const WindowFormControl* wanted = form ? form.value().control(control) : nullptr;
    if (!wanted || wanted->tooltip.isEmpty())
        return nullptr;
    for (QAbstractButton* button : preview->findChildren<QAbstractButton*>())
        if (button->toolTip() == wanted->tooltip && button->isVisible())
            return button;
    return nullptr;
}

// Reads the count from the label that is exactly "of N": "of 12" gives 12. Without such a label
// the result is -1, which no real count can be.
int previewPageCount(QWidget* preview)
{
    static const QRegularExpression total(QStringLiteral("^of (\\d+)$"));
    for (const QLabel* label : preview->findChildren<QLabel*>())
        if (const QRegularExpressionMatch m = total.match(label->text()); m.hasMatch())
            return m.captured(1).toInt();
    return -1;
}

// Without the button the window is closed instead, so the code that opened it does not stay
// blocked.
ModalDriver::Action clickPreviewButton(int control)
{
    return [control](QWidget* window) {
        if (QAbstractButton* button = previewButton(window, control))
            button->click();
        else
            window->close();
    };
}

// Meant for a step that expects "QMessageBox" with an Ok button, since neither is tested here. The
// entry is "title|text", taken before the click closes the box.
ModalDriver::Action readMessage(QStringList* messages)
{
    return [messages](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        messages->append(box->windowTitle() + QLatin1Char('|') + box->text());
        box->button(QMessageBox::Ok)->click();
    };
}

} // namespace colvane::testing
