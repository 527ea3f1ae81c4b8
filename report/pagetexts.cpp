// SPDX-License-Identifier: MIT
#include "report/pagetexts.h"

#include "report/messages.h"
#include "report/runstate.h"
#include "report/textrules.h"

namespace colvane {

void setPageText(RunState& state, const QString& name, const QString& text)
{
    struct Target
    {
        QString upperName;
        QString* field;
        int capacity;
    };
    // "V_O" sets the page header text (control 2): the fifth page text, which nothing
    // else can set; with it the INI key of that name has a use instead of being an error.
    const Target targets[] = {
        {QStringLiteral("V_L"), &state.leftText, LeftTextCapacity},
        {QStringLiteral("V_R"), &state.rightText, RightTextCapacity},
        {QStringLiteral("V_H"), &state.headText, HeadTextCapacity},
        {QStringLiteral("V_F"), &state.footText, FootTextCapacity},
        {QStringLiteral("V_O"), &state.pageHeaderText, PageHeaderTextCapacity},
    };
    for (const Target& target : targets) {
        if (textrules::matchesName(name, target.upperName)) {
            *target.field = textrules::cutToCapacity(text, target.capacity);
            return;
        }
    }
    messages::showStop(messages::UnknownVariable + name);
}

} // namespace colvane
