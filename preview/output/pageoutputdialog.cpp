// SPDX-License-Identifier: MIT
#include "preview/output/pageoutputdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace colvane {

// Asks which pages to save, export or print, and with what file, resolution or copies. One class
// serves three kinds of dialog: the constructor builds only the fields its kind needs, so later
// code tests the kind or the pointer before using them. On confirmation accept() checks the input
// from pages to target files and asks once about replacing. It writes no page itself but leaves
// the answers in m_choice and closes; a refusal keeps the dialog open with the reason shown.
PageOutputDialog::PageOutputDialog(Kind kind, const PreviewState& state,
                                   const QString& suggestedPath, const QString& printerName,
                                   QWidget* parent)
    : QDialog(parent), m_kind(kind), m_state(state)
{
    setWindowTitle(kind == Kind::SavePdf       ? QStringLiteral("Save as PDF")
                   : kind == Kind::ExportImage ? QStringLiteral("Export Page as Image")
                                               : QStringLiteral("Print"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    if (kind == Kind::Print) {
        // A long name (a PDF file's folder) is cut in the middle to the width of the file
        // field of the other two dialogs; the whole name is the tooltip and the description.
        const QString shown =
            fontMetrics().elidedText(printerName, Qt::ElideMiddle, PrinterNameWidthPx);
        auto* printer = new QLabel(shown, this);
        // Lets the user select and copy the name, and reach it with the keyboard.
        printer->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        printer->setAccessibleName(QStringLiteral("Printer"));
        printer->setAccessibleDescription(printerName);
        if (shown != printerName)
            printer->setToolTip(printerName);
        form->addRow(QStringLiteral("Printer:"), printer);
    } else {
        m_path = new QLineEdit(suggestedPath, this);
        m_path->setAccessibleName(QStringLiteral("File name"));
        m_path->setAccessibleDescription(kind == Kind::SavePdf
                                             ? QStringLiteral("The PDF file to write")
                                             : QStringLiteral("The picture file to write; a range "
                                                              "gets one numbered file per page"));
        // The same width to which the printer name is cut, so the dialogs match.
        m_path->setMinimumWidth(PrinterNameWidthPx);
        // Alt+B is "Current block"'s and Alt+R the resolution's.
        auto* browse = new QPushButton(QStringLiteral("Bro&wse..."), this);
        browse->setAccessibleDescription(QStringLiteral("Choose the file in the file dialog"));
        connect(browse, &QPushButton::clicked, this, &PageOutputDialog::browse);
        auto* row = new QHBoxLayout;
        row->addWidget(m_path, 1);
        row->addWidget(browse);
        auto* label = new QLabel(QStringLiteral("&File:"), this);
        // The buddy makes Alt+F go to the field, since a label cannot take input itself.
        label->setBuddy(m_path);
        form->addRow(label, row);
    }

    auto* group = new QGroupBox(QStringLiteral("Pages"), this);
    auto* pagesLayout = new QVBoxLayout(group);
    m_scopes = new QButtonGroup(this);
    const std::pair<PageScope, QString> scopes[] = {
        {PageScope::All, QStringLiteral("&All pages")},
        {PageScope::CurrentPage, QStringLiteral("C&urrent page")},
        {PageScope::CurrentBlock, QStringLiteral("Current &block")},
        {PageScope::Pages, QStringLiteral("Pa&ges:")}};
    for (const auto& [scope, text] : scopes) {
        auto* radio = new QRadioButton(text, group);
        // The scope's number is the button's id; accept() turns checkedId() back into a PageScope.
        m_scopes->addButton(radio, int(scope));
        if (scope == PageScope::Pages) {
            m_pagesRadio = radio;
            // The filter sees this button's shortcut before the button does; see eventFilter.
            radio->installEventFilter(this);
            m_pagesText = new QLineEdit(group);
            m_pagesText->setPlaceholderText(QStringLiteral("1-3, 7"));
            m_pagesText->setAccessibleName(QStringLiteral("Pages"));
            m_pagesText->setAccessibleDescription(
                QStringLiteral("Page numbers and ranges, for example 1-3, 7"));
            auto* row = new QHBoxLayout;
            row->addWidget(radio);
            row->addWidget(m_pagesText, 1);
            pagesLayout->addLayout(row);
            // textEdited comes only from the user's typing. setChecked does not emit clicked, so
            // focusPagesText is not run and the text being typed is not selected and overwritten.
            connect(m_pagesText, &QLineEdit::textEdited, radio,
                    [radio] { radio->setChecked(true); });
            // Choosing "Pages:" is choosing to type them.
            connect(radio, &QRadioButton::clicked, this, &PageOutputDialog::focusPagesText);
        } else {
            pagesLayout->addWidget(radio);
        }
    }
    // Exporting a picture is of the page on screen unless the user asks for more.
    m_scopes->button(int(kind == Kind::ExportImage ? PageScope::CurrentPage : PageScope::All))
        ->setChecked(true);
    layout->addWidget(group);

    if (kind == Kind::ExportImage) {
        m_resolution = new QComboBox(this);
        // The number is stored as item data, which accept() reads, so the shown text may change
        // freely. The first entry, 96, is preselected.
        for (int dpi : {96, 150, 300})
            m_resolution->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
        m_resolution->setAccessibleName(QStringLiteral("Resolution"));
        auto* label = new QLabel(QStringLiteral("&Resolution:"), this);
        label->setBuddy(m_resolution);
        auto* row = new QFormLayout;
        row->addRow(label, m_resolution);
        layout->addLayout(row);
    }
    if (kind == Kind::Print) {
        m_copies = new QSpinBox(this);
        // The lower limit also lifts the spin box's initial 0 to 1.
        m_copies->setRange(1, 999);
        m_copies->setAccessibleName(QStringLiteral("Copies"));
        auto* label =
            new QLabel(QStringLiteral("C&opies:"), this); // Alt+C: Cancel's in themes that mark it
        label->setBuddy(m_copies);
        auto* row = new QFormLayout;
        row->addRow(label, m_copies);
        layout->addLayout(row);
    }

    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    QPalette red = m_problem->palette();
    red.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    m_problem->setPalette(red);
    m_problem->setAccessibleName(QStringLiteral("Problem"));
    // Takes no room until accept() has something to refuse.
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The button has its own text instead of a standard one; the accept role is what ties it to
    // the accepted signal below.
    m_ok = buttons->addButton(kind == Kind::SavePdf       ? QStringLiteral("&Save")
                              : kind == Kind::ExportImage ? QStringLiteral("&Export")
                                                          : QStringLiteral("&Print"),
                              QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &PageOutputDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PageOutputDialog::reject);
    layout->addWidget(buttons);
}

// Shared by a click on the radio button and its access key. Selecting the old text lets the first
// key typed replace it.
void PageOutputDialog::focusPagesText()
{
    m_pagesRadio->setChecked(true);
    m_pagesText->setFocus(Qt::ShortcutFocusReason);
    m_pagesText->selectAll();
}

bool PageOutputDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Alt+G: at once into the field (a button's own access key would click it only after its
    // press animation, and leave the focus on the button).
    if (watched == m_pagesRadio && event->type() == QEvent::Shortcut) {
        focusPagesText();
        // Returning true ends the event here, so the button does not act on the shortcut as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Only fills in the file field; a cancelled file dialog leaves the text as it was.
void PageOutputDialog::browse()
{
    const bool pdf = m_kind == Kind::SavePdf;
    QFileDialog dialog(this, windowTitle(), m_path->text(),
                       pdf ? QStringLiteral("PDF files (*.pdf)")
                           : QStringLiteral("PNG pictures (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added by the file dialog when a name is typed without an ending.
    dialog.setDefaultSuffix(pdf ? QStringLiteral("pdf") : QStringLiteral("png"));
    // Replacing is confirmed when the choice is accepted here, once for every file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_path->setText(dialog.selectedFiles().constFirst());
}

// Gives the files that the choice would write: one for a PDF, whatever the pages, or one per page
// for pictures, in page order. accept() takes the first entry, so `pages` must not be empty for
// pictures.
QStringList PageOutputDialog::targetPaths(const QList<int>& pages) const
{
    QStringList paths;
    if (m_kind == Kind::SavePdf) {
        QString path = m_path->text().trimmed();
        // "report" becomes "report.pdf", but "report.v2" already counts as having the suffix "v2"
        // and stays as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".pdf");
        paths << path;
    } else {
        // The last argument tells whether this page is the only one, and the total page count is
        // passed along for the numbering.
        for (int page : pages)
            paths << numberedImagePath(m_path->text().trimmed(), page, m_state.TotalPages,
                                       pages.size() == 1);
    }
    return paths;
}

// Runs in place of the plain QDialog::accept, which is called only at the end. Every earlier
// return leaves the dialog open and m_choice unchanged.
void PageOutputDialog::accept()
{
    const auto refuse = [this](const QString& why) {
        m_problem->setText(why);
        m_problem->show();
    };
    const PageScope scope = PageScope(m_scopes->checkedId());
    // The page text is passed for any scope; choosePages decides with the scope and the preview
    // state, and returns either page numbers or a readable reason.
    const Result<QList<int>> pages =
        choosePages(scope, m_pagesText ? m_pagesText->text() : QString(), m_state);
    if (!pages) {
        refuse(pages.error());
        m_pagesText->setFocus();
        return;
    }
    PageOutputChoice choice;
    choice.pages = pages.value();
    if (m_kind != Kind::Print) {
        if (m_path->text().trimmed().isEmpty()) {
            refuse(QStringLiteral("Enter the name of the file to write."));
            m_path->setFocus();
            return;
        }
        const QStringList paths = targetPaths(choice.pages);
        QStringList existing;
        // A folder of that name refuses at once, while existing files are collected so that a
        // single question covers them all.
        for (const QString& path : paths) {
            if (QFileInfo(path).isDir()) {
                refuse(QStringLiteral("%1 is a folder.").arg(path));
                return;
            }
            if (QFileInfo::exists(path))
                existing << QFileInfo(path).fileName();
        }
        // One check is enough, as all paths come from the one name in the field.
        if (!QFileInfo(QFileInfo(paths.constFirst()).absolutePath()).isDir()) {
            refuse(QStringLiteral("The folder %1 does not exist.")
                       .arg(QFileInfo(paths.constFirst()).absolutePath()));
            return;
        }
        if (!existing.isEmpty()) {
            // For several files the question gives the count and the first name, as in "3 of the
            // files already exist (a.png, ...)".
            const QString question =
                existing.size() == 1
                    ? QStringLiteral("%1 already exists.\nDo you want to replace it?")
                          .arg(existing.constFirst())
                    : QStringLiteral("%1 of the files already exist (%2, ...).\nDo you want to "
                                     "replace them?")
                          .arg(existing.size())
                          .arg(existing.constFirst());
            // No is the default button, so pressing Enter does not replace anything. Any answer
            // but Yes returns to the dialog, where another name can be entered.
            if (QMessageBox::question(this, windowTitle(), question,
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes)
                return;
            // Set only after a Yes, and so tells the writer that the user confirmed the replacing.
            choice.replace = true;
        }
        // A PDF keeps the completed path with its suffix. For pictures the name as typed is kept
        // instead of the first numbered one, so the numbered names have to be formed again from it
        // and the pages.
        choice.path = paths.constFirst();
        if (m_kind == Kind::ExportImage)
            choice.path = m_path->text().trimmed();
    }
    // Only the export dialog has a resolution and only the print dialog has copies; in the others
    // the choice keeps its default.
    if (m_resolution)
        choice.dpi = m_resolution->currentData().toInt();
    if (m_copies)
        choice.copies = m_copies->value();
    // Stored only now that every check has passed.
    m_choice = choice;
    m_problem->hide();
    QDialog::accept();
}

} // namespace colvane
