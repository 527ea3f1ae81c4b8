// SPDX-License-Identifier: MIT
#include "report/runstate.h"

#include "engine/reportform.h"

namespace colvane {

RunState& runState()
{
    static RunState state;
    return state;
}

void ensureReportInstance(RunState& state)
{
    if (state.initialised)
        return;
    state.initialised = true;
    Result<FormDef> form = loadReportForm();
    if (!form) {
        state.formError = form.error();
        return;
    }
    state.engine = std::make_unique<ReportEngine>(form.value());
    state.formError.clear();
}

} // namespace colvane
