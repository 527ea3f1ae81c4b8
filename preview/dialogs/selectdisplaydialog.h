// SPDX-License-Identifier: MIT
#pragma once
// PREVIEW:SELECTDISPLAY, the modal "Change the Report Display" dialog (window SELECTWINDOW):
// two spin boxes bound to the caller's pages-across and pages-down variables, which every
// accepted change writes at once; OK closes. There is no Cancel. Geometry from
// :/forms/select.json in window units.
#include <QDialog>

class QPushButton;
class QSpinBox;

namespace colvane {

class SelectDisplayDialog : public QDialog
{
    Q_OBJECT

public:
    // `pagesAcross` and `pagesDown` must outlive the dialog.
    SelectDisplayDialog(qint32& pagesAcross, qint32& pagesDown, QWidget* parent = nullptr);

    QSpinBox* acrossSpinBox() const { return m_across; }
    QSpinBox* downSpinBox() const { return m_down; }
    QPushButton* okButton() const { return m_ok; }

private:
    QSpinBox* m_across = nullptr;
    QSpinBox* m_down = nullptr;
    QPushButton* m_ok = nullptr;
};

namespace PREVIEW {
// Shows the dialog modally; the new values are left in the arguments.
void SELECTDISPLAY(qint32& pagesAcross, qint32& pagesDown, QWidget* parent = nullptr);
} // namespace PREVIEW

} // namespace colvane
