// SPDX-License-Identifier: MIT
#include "capi/findingui.h"

#include "platform/events.h"

namespace colvane {

// Searches the queued pages for the set text, then leaves the preview itself to the scripted port.
// The events go out during the search, page by page, and the count follows once the last page is
// done. An empty text skips all of this.
PreviewResult FindingUiPort::preview(const PageQueue& queue, const PreviewRequest& request)
{
    if (!m_options.text.isEmpty()) {
        int matches = 0;
        int unreadable = 0;
        for (int page = 1; page <= queue.count(); ++page) {
            const Result<PageDescription> description =
                readPageForDrawing(queue.pageFile(page), queue.count());
            if (!description) {
                // An unreadable page is counted and passed over, so the other pages are still
                // searched.
                ++unreadable;
                continue;
            }
            for (const TextMatch& match : findOnPage(description.value(), m_options)) {
                record(events::find(page, matchBoxMm(description.value(), match),
                                    description->texts.at(match.text).text));
                ++matches;
            }
        }
        record(events::findCount(m_options.text, matches, unreadable));
    }
    return ScriptedUiPort::preview(queue, request);
}

} // namespace colvane
