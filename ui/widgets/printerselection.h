// SPDX-License-Identifier: MIT
#pragma once
// Printer selection with the standard Qt print dialog. The dialog opens on the current
// printer (engine/printerport.h); a confirmed choice replaces it: a CUPS queue becomes a
// CUPS printer, "Print to File (PDF)" the PDF-file printer writing the named file. The file
// field offers, every time, the first free "report.pdf", "report (2).pdf", ... of the current
// folder, so that a plain OK never replaces a file. The dialog is at least as wide as a title
// bar needs to show the whole title.
// The dialog offers what a job honours: copies, collation, reverse order, pages (all or
// from/to) and two-sided printing where the printer has it. The choices changed
// there are confirmed with the printer (engine/printerport.h), so that a flush without a
// dialog prints with them. What no job honours (the printer's properties, odd or even pages,
// the current page or a selection) is not offered, nor the colour mode, which the dialog
// reports wrongly for printers without colour.
#include "platform/printchoices.h"

#include <QPrinter>
#include <QString>

namespace colvane {

// Shows the dialog, modal, with `title` as its window title. False when cancelled.
bool runPrinterSelection(const QString& title);

// What the dialog shows of the print choices, as the printer holds it before and after.
struct DialogValues
{
    int copies = 1;
    bool collate = true;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPrinter::ColorMode color = QPrinter::Color;
    bool reverse = false;
    QString pages; // "" every page, else "2-3,7"

    bool operator==(const DialogValues& other) const = default;
};
DialogValues dialogValues(const QPrinter& printer);
// The choices a confirmed dialog gives: each value the user changed from what the dialog
// opened with (`shown`) is chosen; the others stay as `previous` had them (unset: the
// printer's own defaults hold).
PrintChoices takenChoices(const DialogValues& shown, const DialogValues& confirmed,
                          const PrintChoices& previous);

// Sets up `printer` to show the current printer (a PDF printer with the offered file) and
// the choices confirmed for it.
void initialisePrinterFromCurrent(QPrinter& printer);
// Makes the choice held by `printer` (after the dialog) the current printer, with `choices`
// confirmed for it.
void adoptPrinterChoice(const QPrinter& printer, const PrintChoices& choices = {});

} // namespace colvane
