#include "ui/widgets/printerselection.h"

#include "engine/printerport.h"
#include "printing/cupsprinter.h"
#include "printing/pdffileprinter.h"
#include "printing/printers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

namespace colvane {

namespace {

constexpr int MaxSuggestionAttempts = 9999;

// The first free "report.pdf", "report (2).pdf", ... of the current folder: what the file
// field offers when it has no usable name, so that a plain OK writes a new file.
QString suggestedPdfPath()
{
    const QDir folder = QDir::current();
    const QString base = pdfFileBaseName(QString());
    for (int attempt = 1; attempt < MaxSuggestionAttempts; ++attempt) {
        QString path = folder.absoluteFilePath(pdfCandidateFileName(base, attempt));
        if (!QFileInfo::exists(path))
            return path;
    }
    return folder.absoluteFilePath(pdfCandidateFileName(base, 1));
}

// The narrowest dialog whose title bar shows `title` whole under a window manager: the title
// in the bold face that title bars use, and on its sides room for the window icon and three
// buttons, each a little more than a line high with its padding.
int titleBarWidth(const QString& title, const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    constexpr int SideControls = 4;
    return metrics.horizontalAdvance(title) + SideControls * (metrics.height() * 3 / 2 + 8);
}

// Puts the dialog right as it shows (showing resets its printer list to the first queue and,
// on some platforms, fills the file field with a default of its own): a PDF printer selects
// the list's last entry, "Print to File (PDF)"; the file field always offers the first free
// file name of the current folder.
class DialogPreparer : public QObject
{
public:
    DialogPreparer(bool selectFileEntry, QObject* parent)
        : QObject(parent), m_selectFileEntry(selectFileEntry)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        watched->removeEventFilter(this);
        if (auto* fileName = watched->findChild<QLineEdit*>(QStringLiteral("filename")))
            fileName->setText(suggestedPdfPath());
        if (m_selectFileEntry)
            if (auto* printers = watched->findChild<QComboBox*>(QStringLiteral("printers")))
                if (printers->count() > 0)
                    printers->setCurrentIndex(printers->count() - 1);
        return false;
    }

private:
    bool m_selectFileEntry;
};

} // namespace

void initialisePrinterFromCurrent(QPrinter& printer)
{
    const std::shared_ptr<PrinterPort> current = currentPrinterShared();
    if (const auto* cups = dynamic_cast<const CupsPrinter*>(current.get())) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(cups->deviceName());
    } else if (const auto* pdf = dynamic_cast<const PdfFilePrinter*>(current.get())) {
        printer.setOutputFileName(suggestedPdfPath());
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
}

void adoptPrinterChoice(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
        setCurrentPrinter(makePdfFilePrinter(printer.outputFileName()));
    else
        setCurrentPrinter(makeCupsPrinter(printer.printerName()));
}

bool runPrinterSelection(const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    initialisePrinterFromCurrent(printer);
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat; // the dialog resets it
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setMinimumWidth(titleBarWidth(title, dialog.font()));
    // Page ranges do not apply: a run prints all its pages.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    dialog.installEventFilter(new DialogPreparer(toFile, &dialog));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    adoptPrinterChoice(printer);
    return true;
}

} // namespace colvane
