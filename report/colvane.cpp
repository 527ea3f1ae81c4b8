// The dispatch of Colvane and the builder's module entry points.
//
// States and the calls they accept:
// - Idle (before the first ".Open", after ".Close", after an ".Open" whose report could not
//   be opened): ".XPos", ".Head", ".Fld", ".Print", ".Preview", ".Flush" and ".Close" have no
//   report to act on and do nothing, silently. ".Var" sets the run-state text (the next
//   ".Open" clears it). ".Ini" checks and stores its file name but reads nothing: there are
//   no columns to place, and the page texts it would set are cleared by the next ".Open".
// - Open: every method. ".Open" over an open run first ends that run as ".Close" would,
//   but without notice and notification (a failed print job is still shown), empties the
//   queue and removes its page files, then opens afresh.
// - Aborted (printer selection cancelled, abort flag 999): only ".Open"; everything else
//   returns at once without effect or message.
#include "report/colvane.h"

#include "report/columns.h"
#include "report/formsetup.h"
#include "report/inidefinition.h"
#include "report/messages.h"
#include "report/output.h"
#include "report/pagetexts.h"
#include "report/runstate.h"
#include "report/textrules.h"

namespace colvane {

namespace {

void openRun(RunState& state, const QString& name, bool param3Omitted)
{
    ensureReportInstance(state);
    if (!state.engine) {
        messages::showStop(messages::FormNotLoaded + state.formError);
        return;
    }
    if (state.isOpen())
        closeRun(state, CloseMode::Silently);
    if (param3Omitted && !selectPrinterForRun()) {
        state.abortFlag = AbortedByUser;
        return;
    }
    if (!resetAndOpen(state))
        return;
    if (textrules::isBlank(name)) {
        messages::showStop(messages::NoProcedureName);
        return;
    }
    state.procedureName = textrules::cutToCapacity(name, ProcedureNameCapacity);
    setUpTitleAndFont(state);
}

void readIni(RunState& state, const QString& fileName)
{
    if (textrules::isBlank(fileName)) {
        messages::showStop(messages::NoIniFile);
        return;
    }
    state.iniFileName = textrules::cutToCapacity(fileName, IniFileNameCapacity);
    if (state.isOpen())
        readIniDefinition(state);
}

} // namespace

void Colvane(const QString& Method, const std::optional<QString>& Param2,
             const std::optional<QString>& Param3)
{
    RunState& state = runState();
    const QString param2 = Param2.value_or(QString());
    const QString param3 = Param3.value_or(QString());
    const bool param3Omitted = !Param3.has_value();

    using textrules::matchesName;
    const bool isOpen = matchesName(Method, QStringLiteral(".OPEN"));
    if (isOpen)
        state.abortFlag = 0;
    else if (state.abortFlag != 0)
        return;

    // The per-record methods first: a long report makes millions of these calls.
    if (matchesName(Method, QStringLiteral(".FLD")))
        setColumnField(state, param2, param3);
    else if (matchesName(Method, QStringLiteral(".PRINT")))
        printDetailLine(state);
    else if (isOpen)
        openRun(state, param2, param3Omitted);
    else if (matchesName(Method, QStringLiteral(".INI")))
        readIni(state, param2);
    else if (matchesName(Method, QStringLiteral(".PREVIEW")))
        previewRun(state, param2, param3Omitted);
    else if (matchesName(Method, QStringLiteral(".FLUSH")))
        flushRun(state);
    else if (matchesName(Method, QStringLiteral(".CLOSE")))
        closeRun(state);
    else if (matchesName(Method, QStringLiteral(".XPOS")))
        placeColumn(state, param2, param3);
    else if (matchesName(Method, QStringLiteral(".HEAD")))
        setColumnHeading(state, param2, param3);
    else if (matchesName(Method, QStringLiteral(".VAR")))
        setPageText(state, param2, param3);
    else
        messages::showStop(messages::UnknownMethod + Method);
}

void setNotifyProcedure(NotifyProcedure procedure)
{
    runState().notify = std::move(procedure);
}

void initialiseReportBuilder()
{
    RunState& state = runState();
    if (!state.initialised)
        PageStore::sweepStale();
    ensureReportInstance(state);
}

void setKeptPagesFolder(const QString& dir)
{
    runState().keptPagesFolder = dir;
}

void shutdownReportBuilder()
{
    RunState& state = runState();
    closeRun(state, CloseMode::WithoutUi);
    state.queue.clear();
    if (!state.runPagesKept)
        state.store.removeAll();
}

} // namespace colvane
