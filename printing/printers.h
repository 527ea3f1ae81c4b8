// SPDX-License-Identifier: MIT
#pragma once
// The printers of this machine: CUPS destinations (through libcups, honouring CUPS_SERVER)
// and the PDF-file printer. Pages are drawn by the one renderer into a PDF; a CUPS job is
// that PDF submitted to the destination, and its acceptance is checked with the scheduler.
#include "engine/printerport.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace colvane {

// Names of the CUPS destinations the scheduler knows (instances as "name/instance"); empty
// when there is no scheduler, with `why` when it cannot be reached or did not answer.
QStringList cupsDestinations(QString* why = nullptr);
// The scheduler's default destination, or empty: there is no default, or no scheduler, or
// (with `why` set) a scheduler that did not answer in time.
QString defaultCupsDestination(QString* why = nullptr);

std::shared_ptr<PrinterPort> makeCupsPrinter(const QString& destination);
// `path` empty: the program picks "<procedure name>.pdf" in the current folder, never
// overwriting an existing file. Otherwise the file is written as the user named it.
std::shared_ptr<PrinterPort> makePdfFilePrinter(const QString& path = {});

// The name a job carries (PDF title, queue entry): the requested document name, else the
// run's procedure name, so that a queue or a file shows which report it is; blanks trimmed,
// empty when neither is given.
QString jobDocumentName(const PrintJobRequest& request);

// The system default CUPS destination, or the PDF-file printer when the machine has none
// (no scheduler, or no default queue). A scheduler that does not answer gives a printer
// whose every job fails with that reason: nothing falls back to a file unasked.
std::shared_ptr<PrinterPort> makeDefaultPrinter();
// Installs makeDefaultPrinter as the factory of currentPrinter().
void installDefaultPrinterFactory();

// Waits for every call to the print scheduler that was given up (timed out or cancelled) to
// end, and joins its thread; each stops at its next wait on the scheduler. For the end of the
// library, so that no thread of it outlives it.
void joinSchedulerCalls();

} // namespace colvane
