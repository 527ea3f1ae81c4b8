// SPDX-License-Identifier: MIT
#include "preview/dialogs/jumpdialog.h"

#include "preview/window/previewform.h"
#include "ui/widgets/windowunits.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>

namespace colvane {

namespace {

// These numbers must match the control numbers in the form, which supplies each control's place,
// text and message.
enum : int { PromptControl = 1, PageSpinControl = 2, OkControl = 3, CancelControl = 4 };

// Form and fallback rectangles are both in window units, so a control missing from the form still
// lands in the layout and scales with the font.
QRect rectOf(const WindowForm& form, const WindowUnits& units, int number,
             const QRect& fallbackUnits)
{
    const WindowFormControl* c = form.control(number);
    return units.toPixels(c ? c->rectUnits : fallbackUnits);
}

} // namespace

// m_result starts as the current page and the OK handler alone changes it, so Cancel and Escape
// need no code of their own.
JumpDialog::JumpDialog(int currentPage, int totalPages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_result(currentPage)
{
    const WindowForm& form = jumpWindowForm();
    const QFont font = formFont(form);
    setFont(font);
    const WindowUnits units(font);
    setWindowTitle(form.title.isEmpty() ? QStringLiteral("Jump to a Report Page") : form.title);

    const WindowFormControl* prompt = form.control(PromptControl);
    auto* label = new QLabel(prompt ? prompt->text : QStringLiteral("&Page:"), this);
    // The prompt takes just its corner from the rectangle and its size from the text, so the
    // fallback has no size.
    label->move(rectOf(form, units, PromptControl, QRect(5, 8, 0, 0)).topLeft());
    label->adjustSize();

    m_spin = new QSpinBox(this);
    m_spin->setGeometry(rectOf(form, units, PageSpinControl, QRect(30, 7, 50, 12)));
    // The range goes first because setValue clamps to it: with the default 0 to 99, page 150 of
    // 200 would become 99. With 0 pages the range is 1 to 1.
    m_spin->setRange(1, std::max(totalPages, 1));
    m_spin->setValue(currentPage);
    m_spin->setSingleStep(1);
    m_spin->setKeyboardTracking(false);
    label->setBuddy(m_spin);

    const WindowFormControl* ok = form.control(OkControl);
    m_ok = new QPushButton(ok ? ok->text : QStringLiteral("OK"), this);
    m_ok->setGeometry(rectOf(form, units, OkControl, QRect(89, 7, 40, 12)));
    m_ok->setDefault(true);
    const WindowFormControl* cancel = form.control(CancelControl);
    m_cancel = new QPushButton(cancel ? cancel->text : QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(rectOf(form, units, CancelControl, QRect(134, 7, 40, 12)));
    // Enter then goes to the default button OK even while Cancel has the focus.
    m_cancel->setAutoDefault(false);

    for (const auto& [widget, number] : {std::pair<QWidget*, int>{m_spin, PageSpinControl},
                                         {m_ok, OkControl},
                                         {m_cancel, CancelControl}}) {
        if (const WindowFormControl* c = form.control(number))
            widget->setStatusTip(c->message);
        widget->installEventFilter(this);
    }

    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    const QSize client =
        units.toPixels(form.clientUnits.isEmpty() ? QSize(181, 26) : form.clientUnits);
    const int statusHeight = m_status->sizeHint().height();
    m_status->setGeometry(0, client.height(), client.width(), statusHeight);
    setFixedSize(client.width(), client.height() + statusHeight);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Takes in typed text that the box has not yet turned into its value, before the value is
        // read.
        m_spin->interpretText();
        m_result = m_spin->value();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_spin->setFocus();
}

bool JumpDialog::event(QEvent* event)
{
    // Hovering over a child sends its tip up to here, and leaving it sends an empty tip. Returning
    // true keeps the event from going on to the parent window.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // Leaving a control shows the focused control's message again.
        const QWidget* focused = focusWidget();
        m_status->showMessage(tip.isEmpty() && focused ? focused->statusTip() : tip);
        return true;
    }
    return QDialog::event(event);
}

bool JumpDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Looks on without consuming: the focus event still reaches the control.
    if (event->type() == QEvent::FocusIn) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            m_status->showMessage(widget->statusTip());
    }
    return QDialog::eventFilter(watched, event);
}

void JumpDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = over ? over->frameGeometry()
                            : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    // An area centred on (500, 400) and a dialog whose own centre is (100, 40) put its corner at
    // (400, 360).
    move(area.center() - rect().center());
    if (QWidget* focused = focusWidget())
        m_status->showMessage(focused->statusTip());
}

namespace PREVIEW {

int JUMPTOPAGE(int currentPage, int totalPages, QWidget* parent)
{
    JumpDialog dialog(currentPage, totalPages, parent);
    dialog.exec();
    // The code from exec() is not needed, as resultPage() already holds the right page for either
    // ending.
    return dialog.resultPage();
}

} // namespace PREVIEW

} // namespace colvane
