// SPDX-License-Identifier: MIT
#pragma once
// The report builder's single entry, Colvane, and its notification procedure are declared
// in the public header; these are the module entry points that the library and the demo
// program call around it.
#include "platform/status.h"

#include <QString>
#include <colvane/Colvane>

namespace colvane {

class UiPort;

// Start-up of the builder module: creates the report form instance (unopened) and sweeps
// page folders left by processes that died. Safe to call more than once.
void initialiseReportBuilder();
// Page files of later runs go to `dir` and are kept (colvane-run --pages); empty = private.
void setKeptPagesFolder(const QString& dir);
// Later runs fill the report form of `path` (colvane-run --form); empty = the form that the
// report's section names in the default profile ("RepForm"), else the built-in one. A form
// that cannot be used is refused with the reason and the choice stays as it was.
Status setReportFormFile(const QString& path);
// Ends the builder: closes an open run and removes its page files (program end).
void shutdownReportBuilder();

// The start-up every host of the builder runs, the demo program and a library session alike:
// the free typefaces that stand in for the Windows ones, the builder module
// (initialiseReportBuilder), the notification procedure and the UI port. The host installs
// its printers after it.
void startReportBuilder(UiPort* ui, NotifyProcedure notify);
// Its end: shutdownReportBuilder, then no notification procedure and no UI port.
void stopReportBuilder();
// The phase of the run, for callers that tell a program what a call did: Idle (no report
// open), Open, or Aborted (the printer selection was cancelled; calls are ignored).
enum class RunPhase { Idle, Open, Aborted };
RunPhase runPhase();
// Whether `Method` names a method that acts on an open report, so that in the Idle phase it
// does nothing: every method but ".Open" and ".Var" (an unknown one shows its own message).
bool needsOpenRun(const QString& Method);

} // namespace colvane
