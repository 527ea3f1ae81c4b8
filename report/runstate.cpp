// SPDX-License-Identifier: MIT
#include "report/runstate.h"

#include "engine/reportform.h"
#include "platform/profile.h"
#include "report/inidefinition.h"

namespace colvane {

// Built on the first call and never replaced, so references to it stay valid between runs.
RunState& runState()
{
    static RunState state;
    return state;
}

void ensureReportInstance(RunState& state)
{
    if (state.initialised)
        return;
    // Marked only once the form was loaded or refused: memory that runs out meanwhile
    // (std::bad_alloc, caught by the caller) leaves the next start to try again.
    Result<FormDef> form = loadReportForm();
    // A refused form also counts as initialised: the engine stays null, `formError` keeps the
    // reason, and later calls return at once without loading again.
    if (!form) {
        state.formError = form.error();
        state.initialised = true;
        return;
    }
    state.engine = std::make_unique<ReportEngine>(form.value());
    state.formError.clear();
    state.initialised = true;
}

Status useReportForm(RunState& state, const QString& procedureName)
{
    QString file = state.formFile;
    if (file.isEmpty()) {
        const QString named = profile::readString(iniSectionName(procedureName),
                                                  QStringLiteral("RepForm"), QString(), QString())
                                  .trimmed();
        if (!named.isEmpty())
            file = profile::resolvePath(named);
    }
    if (file.isEmpty()) {
        // An engine that already holds the built-in form is kept. The form is loaded again when
        // there is no engine or when an earlier run left a form file in it.
        if (state.engine && state.engine->form().isBuiltIn())
            return Status::success();
        Result<FormDef> builtIn = loadReportForm();
        if (!builtIn)
            return Status::failure(builtIn.error());
        state.engine = std::make_unique<ReportEngine>(std::move(builtIn.value()));
        return Status::success();
    }
    Result<FormDef> form = loadReportForm(file);
    if (!form)
        return Status::failure(form.error());
    // Replaced only after the load succeeded. This destroys the previous engine, so `target` must
    // not point at it any more.
    state.engine = std::make_unique<ReportEngine>(std::move(form.value()));
    return Status::success();
}

} // namespace colvane
