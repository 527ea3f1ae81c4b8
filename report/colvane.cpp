// SPDX-License-Identifier: MIT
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

#include "engine/renderer.h"
#include "report/columns.h"
#include "report/formsetup.h"
#include "report/inidefinition.h"
#include "report/messages.h"
#include "report/output.h"
#include "report/pagetexts.h"
#include "report/runstate.h"
#include "report/textrules.h"
#include "ui/uiport.h"

#include <QFileInfo>
#include <QFont>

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
    (void)takeCharactersWithoutFace(); // those of layouts outside a run are not this run's
    if (const Status form = useReportForm(state, name); !form) {
        messages::showStop(messages::FormNotLoaded + form.message);
        return;
    }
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

// The method names, in the order of methodNames().
enum class MethodName {
    Unknown = -1,
    Fld,
    Print,
    Open,
    Ini,
    Preview,
    Flush,
    Close,
    XPos,
    Head,
    Var
};
const textrules::NameSet& methodNames()
{
    static const textrules::NameSet names{QStringLiteral(".FLD"),     QStringLiteral(".PRINT"),
                                          QStringLiteral(".OPEN"),    QStringLiteral(".INI"),
                                          QStringLiteral(".PREVIEW"), QStringLiteral(".FLUSH"),
                                          QStringLiteral(".CLOSE"),   QStringLiteral(".XPOS"),
                                          QStringLiteral(".HEAD"),    QStringLiteral(".VAR")};
    return names;
}

} // namespace

void Colvane(const QString& Method, const std::optional<QString>& Param2,
             const std::optional<QString>& Param3)
{
    RunState& state = runState();
    static const QString omitted;
    const QString& param2 = Param2 ? *Param2 : omitted;
    const QString& param3 = Param3 ? *Param3 : omitted;
    const bool param3Omitted = !Param3.has_value();

    // One match of the method text against every name: a long report makes millions of
    // ".Fld" and ".Print" calls.
    const auto method = MethodName(methodNames().match(Method));
    if (method == MethodName::Open)
        state.abortFlag = 0;
    else if (state.abortFlag != 0)
        return;

    switch (method) {
    case MethodName::Fld:
        setColumnField(state, param2, param3);
        break;
    case MethodName::Print:
        printDetailLine(state);
        break;
    case MethodName::Open:
        openRun(state, param2, param3Omitted);
        break;
    case MethodName::Ini:
        readIni(state, param2);
        break;
    case MethodName::Preview:
        previewRun(state, param2, param3Omitted);
        break;
    case MethodName::Flush:
        flushRun(state);
        break;
    case MethodName::Close:
        closeRun(state);
        break;
    case MethodName::XPos:
        placeColumn(state, param2, param3);
        break;
    case MethodName::Head:
        setColumnHeading(state, param2, param3);
        break;
    case MethodName::Var:
        setPageText(state, param2, param3);
        break;
    case MethodName::Unknown:
        messages::showStop(messages::UnknownMethod + Method);
    }
}

RunPhase runPhase()
{
    const RunState& state = runState();
    if (state.abortFlag != 0)
        return RunPhase::Aborted;
    return state.isOpen() ? RunPhase::Open : RunPhase::Idle;
}

bool needsOpenRun(const QString& Method)
{
    const auto method = MethodName(methodNames().match(Method));
    return method != MethodName::Unknown && method != MethodName::Open && method != MethodName::Var;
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

Status setReportFormFile(const QString& path)
{
    RunState& state = runState();
    if (!path.isEmpty()) {
        const Result<FormDef> form = loadReportForm(path);
        if (!form)
            return Status::failure(form.error());
    }
    state.formFile = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    return Status::success();
}

void shutdownReportBuilder()
{
    RunState& state = runState();
    closeRun(state, CloseMode::WithoutUi);
    state.queue.clear();
    if (!state.runPagesKept)
        state.store.removeAll();
}

void startReportBuilder(UiPort* ui, NotifyProcedure notify)
{
    // The metric-compatible free fonts that stand in for the Windows typefaces.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    initialiseReportBuilder();
    setNotifyProcedure(std::move(notify));
    installUi(ui);
}

void stopReportBuilder()
{
    shutdownReportBuilder();
    setNotifyProcedure({});
    installUi(nullptr);
}

} // namespace colvane
