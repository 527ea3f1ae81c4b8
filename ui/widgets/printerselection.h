#pragma once
// Printer selection with the standard Qt print dialog. The dialog opens on the current
// printer (engine/printerport.h); a confirmed choice replaces it: a CUPS queue becomes a
// CUPS printer, "Print to File (PDF)" the PDF-file printer writing the named file. The file
// field offers, every time, the first free "report.pdf", "report (2).pdf", ... of the current
// folder, so that a plain OK never replaces a file. The dialog is at least as wide as a title
// bar needs to show the whole title.
#include <QString>

class QPrinter;

namespace colvane {

// Shows the dialog, modal, with `title` as its window title. False when cancelled.
bool runPrinterSelection(const QString& title);

// Sets up `printer` to show the current printer (a PDF printer with the offered file).
void initialisePrinterFromCurrent(QPrinter& printer);
// Makes the choice held by `printer` (after the dialog) the current printer.
void adoptPrinterChoice(const QPrinter& printer);

} // namespace colvane
