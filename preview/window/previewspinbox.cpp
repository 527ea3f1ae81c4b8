// SPDX-License-Identifier: MIT
#include "preview/window/previewspinbox.h"

#include <QLineEdit>

namespace colvane {

namespace {

constexpr int MaxDigits = 9; // keeps every typed number within a 32-bit integer

// Takes digits with blanks around them but no sign, and leaves *value alone on failure.
bool parseDigits(const QString& text, int* value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > MaxDigits)
        return false;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = trimmed.toInt();
    return true;
}

} // namespace

PreviewSpinBox::PreviewSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setKeyboardTracking(false);
    setAccelerated(false);
    // textEdited comes from typing and not from setValue(), so it marks a real entry; a number
    // parsed before this edit no longer counts.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        m_edited = true;
        m_haveTyped = false;
    });
    connect(this, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_stepping && !m_showing)
            Q_EMIT stepped(value);
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, &PreviewSpinBox::onEditingFinished);
}

void PreviewSpinBox::showValue(int value)
{
    // setValue() emits valueChanged at once. The flag keeps a stepped() handler that calls
    // showValue() during a step from causing a second stepped().
    m_showing = true;
    setValue(value);
    m_showing = false;
}

void PreviewSpinBox::stepBy(int steps)
{
    // A step first commits nothing typed: the edit is dropped in favour of the step.
    m_edited = false;
    m_stepping = true;
    QSpinBox::stepBy(steps);
    m_stepping = false;
}

// Digits beyond the range are acceptable, so that they can be typed and reported; an empty box is
// intermediate, so that it can be cleared first.
QValidator::State PreviewSpinBox::validate(QString& input, int&) const
{
    int value = 0;
    if (input.trimmed().isEmpty())
        return QValidator::Intermediate;
    return parseDigits(input, &value) ? QValidator::Acceptable : QValidator::Invalid;
}

// With a maximum of 12, a typed 500 returns 12 for the box while m_typed keeps 500 for
// entryCommitted().
int PreviewSpinBox::valueFromText(const QString& text) const
{
    int value = 0;
    if (!parseDigits(text, &value))
        return this->value();
    m_typed = value;
    m_haveTyped = true;
    return std::clamp(value, minimum(), maximum());
}

void PreviewSpinBox::fixup(QString& input) const
{
    // An emptied box goes back to its value.
    if (input.trimmed().isEmpty())
        input = textFromValue(value());
}

void PreviewSpinBox::onEditingFinished()
{
    // Enter and a later loss of focus both lead here; the first clears the flags, so one entry is
    // reported once.
    if (!m_edited)
        return;
    m_edited = false;
    if (!m_haveTyped)
        return;
    m_haveTyped = false;
    Q_EMIT entryCommitted(m_typed);
}

} // namespace colvane
