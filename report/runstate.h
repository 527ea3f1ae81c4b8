// SPDX-License-Identifier: MIT
#pragma once
// The state of the one report run: module-level, alive for the whole program. It owns the
// report form instance (created once from the form definition, opened and closed once per
// run), the preview page queue and the page store that the engine writes pages into, and
// the run's texts at their fixed capacities (in characters).
#include "engine/pagestore.h"
#include "engine/printerport.h"
#include "engine/reportengine.h"
#include "platform/pagequeue.h"
#include "platform/printchoices.h"
#include "report/colvane.h"

#include <QString>
#include <memory>
#include <optional>

namespace colvane {

// Capacities of the run-state texts, in characters (the page texts': report/pagetexts.h).
constexpr int ProcedureNameCapacity = 99;
constexpr int IniFileNameCapacity = 199;
constexpr int IniValueCapacity = 199;
constexpr int FontNameCapacity = 39;

constexpr qint32 AbortedByUser = 999;

struct RunState
{
    // The engine of the report form; null when the form definition could not be loaded
    // (`formError` says why). Created by initialiseReportBuilder().
    std::unique_ptr<ReportEngine> engine;
    QString formError;
    bool initialised = false;
    QString formFile; // the form file the program chose for every run; empty = none

    // The target of the column operations: the open report between ".Open" and ".Close",
    // null otherwise (Idle).
    ReportEngine* target = nullptr;

    qint32 abortFlag = 0;
    QString procedureName;
    QString iniFileName;
    QString iniValue;
    QString fontName;
    QString headText;       // "V_H", control 24
    QString footText;       // "V_F", control 25
    QString leftText;       // "V_L", control 22
    QString rightText;      // "V_R", control 23
    QString pageHeaderText; // "V_O", control 2

    PageQueue queue;
    PageStore store;
    QString keptPagesFolder;   // empty: page files are private and removed at ".Close"
    bool runPagesKept = false; // this run's page files went to keptPagesFolder

    // The printer that this run's flush started its job on; kept alive until ".Close"
    // completes the job, whatever becomes the current printer meanwhile.
    std::shared_ptr<PrinterPort> flushPrinter;
    // An engine failure (a page that could not be stored) is shown once per run.
    bool engineFailureShown = false;

    // What the user chose for this run's flush in the preview (pages, copies...); none when
    // they chose Print without a dialog, and then the printer's confirmed choices hold.
    std::optional<PrintChoices> previewChoices;

    NotifyProcedure notify;

    bool isOpen() const { return target != nullptr; }
};

// The one run state of the program.
RunState& runState();

// Creates the report form instance unless done already.
void ensureReportInstance(RunState& state);
// Makes the engine fill the form of the run about to open: the program's choice
// (`formFile`), else "RepForm" of the report's section in the default profile, else the
// built-in form. A form file is read afresh for every run; the built-in one once. Fails with
// the reason when the named form cannot be used; the engine then stays as it was.
Status useReportForm(RunState& state, const QString& procedureName);

} // namespace colvane
