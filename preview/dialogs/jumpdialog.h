// SPDX-License-Identifier: MIT
#pragma once
// PREVIEW:JUMPTOPAGE, the modal "Jump to a Report Page" dialog (window JUMPWINDOW): a page
// spin box from 1 to the total, OK (default button) returning the page in the box, Cancel
// returning the current page. Geometry from :/forms/jump.json in window units.
#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;

namespace colvane {

class JumpDialog : public QDialog
{
    Q_OBJECT

public:
    JumpDialog(int currentPage, int totalPages, QWidget* parent = nullptr);

    // The page to show: the box's page after OK, the current page however else it closed.
    int resultPage() const { return m_result; }

    QSpinBox* pageSpinBox() const { return m_spin; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QStatusBar* statusBar() const { return m_status; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int m_result;
    QSpinBox* m_spin = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QStatusBar* m_status = nullptr;
};

namespace PREVIEW {
// Shows the dialog modally; returns the page to show.
int JUMPTOPAGE(int currentPage, int totalPages, QWidget* parent = nullptr);
} // namespace PREVIEW

} // namespace colvane
