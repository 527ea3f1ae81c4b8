/*
 * Lets the user choose the current printer in a print dialog. The current printer is copied into a
 * temporary QPrinter, the dialog edits that, and only an accepted dialog turns it back into a new
 * current printer, either a PDF file or a CUPS queue.
 */
#include "runtime/widgets/printerselection.h"

#include "runtime/printerport.h"
#include "runtime/printing/cupsprinter.h"
#include "runtime/printing/pdffileprinter.h"
#include "runtime/printing/printers.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace colvane {

void initialisePrinterFromCurrent(QPrinter& printer)
{
    // The shared pointer keeps the printer alive while the plain pointers cast from it are read. A
    // printer of neither kind leaves the QPrinter at its defaults.
    const std::shared_ptr<PrinterPort> current = currentPrinterShared();
    if (const auto* cups = dynamic_cast<const CupsPrinter*>(current.get())) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(cups->deviceName());
    } else if (const auto* pdf = dynamic_cast<const PdfFilePrinter*>(current.get())) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf->path());
    }
}

void adoptPrinterChoice(const QPrinter& printer)
{
    // A choice without a printer name also goes to the PDF branch, since a CUPS printer is made
    // from its name.
    if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
        setCurrentPrinter(makePdfFilePrinter(printer.outputFileName()));
    else
        setCurrentPrinter(makeCupsPrinter(printer.printerName()));
}

bool runPrinterSelection(const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    initialisePrinterFromCurrent(printer);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    // Copies and page ranges do not apply: a run prints all its pages once.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    adoptPrinterChoice(printer);
    return true;
}

} // namespace colvane
