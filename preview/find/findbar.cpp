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

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("F&ind:"), this);
    m_text = new QLineEdit(this);
    m_text->setClearButtonEnabled(true);
    m_text->setAccessibleName(QStringLiteral("Find text"));
    m_text->setAccessibleDescription(QStringLiteral("The text to find on the pages of the report"));
    m_text->setMinimumWidth(180);
    // The field's own clear button, named for screen readers like every other button.
    for (QToolButton* clear : m_text->findChildren<QToolButton*>()) {
        clear->setAccessibleName(QStringLiteral("Clear the find text"));
        clear->setToolTip(QStringLiteral("Clear the find text"));
    }
    label->setBuddy(m_text);
    m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    m_wholeWords = new QCheckBox(QStringLiteral("W&hole words"), this);
    m_previous = new QToolButton(this);
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(QStringLiteral("Previous match (Shift+F3)"));
    m_previous->setAccessibleName(QStringLiteral("Previous match"));
    m_next = new QToolButton(this);
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(QStringLiteral("Next match (F3)"));
    m_next->setAccessibleName(QStringLiteral("Next match"));
    m_status = new QLabel(this);
    m_status->setMinimumWidth(160);
    m_status->setAccessibleName(QStringLiteral("Matches"));
    m_close = new QToolButton(this);
    m_close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_close->setToolTip(QStringLiteral("Close the find bar (Escape)"));
    m_close->setAccessibleName(QStringLiteral("Close find bar"));
    for (QToolButton* button : {m_previous, m_next, m_close}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
    }
    layout->addWidget(label);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_wholeWords);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_status);
    layout->addWidget(m_close);

    connect(m_text, &QLineEdit::textChanged, this, &FindBar::searchChanged);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::searchChanged);
    connect(m_wholeWords, &QCheckBox::toggled, this, &FindBar::searchChanged);
    connect(m_next, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(m_close, &QToolButton::clicked, this, [this] {
        hide();
        Q_EMIT closed();
    });
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

FindOptions FindBar::options() const
{
    return FindOptions{m_text->text(), m_matchCase->isChecked(), m_wholeWords->isChecked()};
}

void FindBar::setStatusText(const QString& text)
{
    m_status->setText(text);
    m_status->setAccessibleDescription(text);
}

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
