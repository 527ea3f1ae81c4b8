// SPDX-License-Identifier: MIT
#include "report/pagetexts.h"

#include "report/messages.h"
#include "report/textrules.h"

namespace colvane {

// The first table row whose name matches takes the text and ends the search: 25 characters given
// for "v_l " are stored as the first 19.
void setPageText(RunState& state, const QString& name, const QString& text)
{
    for (const PageTextRow& row : pageTexts) {
        if (textrules::matchesName(name, QString::fromUtf16(row.name))) {
            state.*row.text = textrules::cutToCapacity(text, row.capacity);
            return;
        }
    }
    messages::showStop(messages::UnknownVariable + name);
}

} // namespace colvane
