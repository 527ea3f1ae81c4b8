#pragma once
// Printer selection with the standard Qt print dialog. The dialog opens on the current
// printer (engine/printerport.h); a confirmed choice replaces it: a CUPS queue becomes a
// CUPS printer, "Print to File (PDF)" the PDF-file printer writing the named file. A file
// field without a usable name (empty, a folder, or a printer whose names the program picks)
// offers the first free "report.pdf", "report (2).pdf", ... of the current folder.
#include <QString>

class QPrinter;

namespace colvane {

// Shows the dialog, modal, with `title` as its window title. False when cancelled.
bool runPrinterSelection(const QString& title);

// Sets up `printer` to show the current printer.
void initialisePrinterFromCurrent(QPrinter& printer);
// Makes the choice held by `printer` (after the dialog) the current printer.
void adoptPrinterChoice(const QPrinter& printer);

} // namespace colvane
