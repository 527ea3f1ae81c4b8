// SPDX-License-Identifier: MIT
#pragma once
// A spin box that tells a step from a typed entry and passes typed numbers through
// unclamped, so that the preview can reject an out-of-range entry by setting the nearer
// limit itself. Only digits can be typed. Values are plain integers (page numbers, counts).
#include <QSpinBox>

namespace colvane {

class PreviewSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit PreviewSpinBox(QWidget* parent = nullptr);

    // Sets the value without reporting it as a step or an entry.
    void showValue(int value);
    void stepBy(int steps) override;

Q_SIGNALS:
    void stepped(int value);        // a step (arrow, key, wheel) that changed the value
    void entryCommitted(int typed); // a typed number, Enter or focus out; may be out of range

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;

private:
    void onEditingFinished();

    bool m_stepping = false;
    bool m_showing = false;
    bool m_edited = false;
    mutable bool m_haveTyped = false;
    mutable int m_typed = 0;
};

} // namespace colvane
