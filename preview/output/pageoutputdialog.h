// SPDX-License-Identifier: MIT
#pragma once
// The dialogs of the preview's "Save as PDF...", "Export page as image..." and "Print...":
// which pages (all, the current page, the current block, or pages written as "1-3, 7"),
// and the file (with the standard file dialog behind Browse...), the resolution, or the
// printer and copies. A choice that cannot be used is named in the dialog, which stays open
// with everything typed; an existing file is replaced only after the user confirmed it here.
#include "preview/model/pagechoice.h"
#include "preview/model/previewmodel.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace colvane {

struct PageOutputChoice
{
    QList<int> pages;
    QString path;         // Save and Export
    int dpi = 96;         // Export
    int copies = 1;       // Print
    bool replace = false; // the user confirmed replacing the file(s)
};

class PageOutputDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Kind { SavePdf, ExportImage, Print };

    // `printerName`: shown by the Print dialog.
    PageOutputDialog(Kind kind, const PreviewState& state, const QString& suggestedPath,
                     const QString& printerName, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    const PageOutputChoice& choice() const { return m_choice; }

    // The controls, for keyboard and test access.
    QLineEdit* pathEdit() const { return m_path; }
    QLineEdit* pagesEdit() const { return m_pagesText; }
    QButtonGroup* scopes() const { return m_scopes; } // ids: PageScope values
    QComboBox* resolution() const { return m_resolution; }
    QSpinBox* copies() const { return m_copies; }
    QLabel* problem() const { return m_problem; }
    QPushButton* okButton() const { return m_ok; }

    void accept() override;

    // The width of the file field, and at most of the printer's name in the Print dialog.
    static constexpr int PrinterNameWidthPx = 320;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browse();
    void focusPagesText();
    QStringList targetPaths(const QList<int>& pages) const;

    Kind m_kind;
    const PreviewState& m_state;
    PageOutputChoice m_choice;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_pagesText = nullptr;
    QRadioButton* m_pagesRadio = nullptr;
    QButtonGroup* m_scopes = nullptr;
    QComboBox* m_resolution = nullptr;
    QSpinBox* m_copies = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace colvane
