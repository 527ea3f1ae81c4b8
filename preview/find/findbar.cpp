// SPDX-License-Identifier: MIT
#include "preview/find/findbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace colvane {

namespace {

// A flat button of the bar, reached with Tab but not by a click.
QToolButton* toolButton(QWidget* bar, const QString& toolTip, const QString& accessibleName)
{
    auto* button = new QToolButton(bar);
    button->setToolTip(toolTip);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(true);
    // Tab focus without click focus means that clicking Previous or Next leaves the caret in the
    // text field, so typing can go on at once.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("F&ind:"), this);
    m_text = new QLineEdit(this);
    // This creates the clear button as a child of the field, so it has to run before the loop
    // below that looks for that child.
    m_text->setClearButtonEnabled(true);
    m_text->setAccessibleName(QStringLiteral("Find text"));
    m_text->setAccessibleDescription(QStringLiteral("The text to find on the pages of the report"));
    m_text->setMinimumWidth(180);
    // The field's own clear button, named for screen readers like every other button.
    for (QToolButton* clear : m_text->findChildren<QToolButton*>()) {
        clear->setAccessibleName(QStringLiteral("Clear the find text"));
        clear->setToolTip(QStringLiteral("Clear the find text"));
    }
    // With the buddy set, the label's mnemonic (the letter i) moves the focus into the text field.
    // The check boxes use c and h, so the three mnemonics don't collide.
    label->setBuddy(m_text);
    m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    m_wholeWords = new QCheckBox(QStringLiteral("W&hole words"), this);
    QToolButton* previousButton = toolButton(this, QStringLiteral("Previous match (Shift+F3)"),
                                             QStringLiteral("Previous match"));
    previousButton->setArrowType(Qt::UpArrow);
    QToolButton* nextButton =
        toolButton(this, QStringLiteral("Next match (F3)"), QStringLiteral("Next match"));
    nextButton->setArrowType(Qt::DownArrow);
    m_status = new QLabel(this);
    m_status->setMinimumWidth(160);
    m_status->setAccessibleName(QStringLiteral("Matches"));
    QToolButton* closeButton = toolButton(this, QStringLiteral("Close the find bar (Escape)"),
                                          QStringLiteral("Close find bar"));
    closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    layout->addWidget(label);
    // The stretch of 1 gives the text field the spare width when the bar is wider than its
    // contents need.
    layout->addWidget(m_text, 1);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_wholeWords);
    layout->addWidget(previousButton);
    layout->addWidget(nextButton);
    layout->addWidget(m_status);
    layout->addWidget(closeButton);

    // The three sources share one signal without arguments, and a receiver reads the new state
    // through options(). textChanged and toggled also fire when code sets the text or a box, not
    // just when the user does.
    connect(m_text, &QLineEdit::textChanged, this, &FindBar::searchChanged);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::searchChanged);
    connect(m_wholeWords, &QCheckBox::toggled, this, &FindBar::searchChanged);
    connect(nextButton, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(previousButton, &QToolButton::clicked, this, &FindBar::previousRequested);
    // hide() comes before the signal, as in the Escape branch of eventFilter(), so a slot of
    // closed() already finds the bar hidden.
    connect(closeButton, &QToolButton::clicked, this, [this] {
        hide();
        Q_EMIT closed();
    });
    // This must stay after the last child is created: findChildren() takes the children that exist
    // now, including nested ones such as the clear button inside the field. A widget added later
    // would handle Enter and Escape itself.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

FindOptions FindBar::options() const
{
    // The values are matched by position, so swapping the two booleans would still compile. The
    // text is passed as typed, with its spaces.
    return FindOptions{m_text->text(), m_matchCase->isChecked(), m_wholeWords->isChecked()};
}

void FindBar::setStatusText(const QString& text)
{
    // The label's accessible name stays "Matches", so the changing count is repeated as its
    // description for screen readers.
    m_status->setText(text);
    m_status->setAccessibleDescription(text);
}

// It also serves a bar that is already open: the selected text is replaced by the next typing.
// Opening changes neither text nor options, so it does not ask for a search.
void FindBar::open()
{
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    // Escape and Enter belong to the bar while it has the focus, not to the window's keys.
    if (event->type() == QEvent::ShortcutOverride) {
        // Qt sends this event before it tries shortcuts. Accepting it turns the key into an
        // ordinary key press, which then comes back to this filter in the branch below. F3 is not
        // in the list and so remains free to act as a shortcut.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Escape) {
            // Always the same, whether the search still runs or has finished: the bar closes
            // (stopping its search) and the focus goes back to the pages.
            hide();
            Q_EMIT closed();
            return true;
        }
        // The filter runs before the child that has the focus, so Enter on the Previous button
        // still asks for the next match. Space is passed on and presses the button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (keyEvent->modifiers() & Qt::ShiftModifier)
                Q_EMIT previousRequested();
            else
                Q_EMIT nextRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace colvane
