// SPDX-License-Identifier: MIT
#pragma once
// The headless port of the library, which also finds a text on the pages of every preview
// when asked to (option "find"): one "find" event per match (page, box in form millimetres,
// the page text it lies in), then "find-count", before the preview's own event.
#include "engine/pagesearch.h"
#include "ui/scriptedui.h"

namespace colvane {

class FindingUiPort : public ScriptedUiPort
{
public:
    void setFindOptions(const FindOptions& options) { m_options = options; }
    const FindOptions& findOptions() const { return m_options; }

    PreviewResult preview(const PageQueue& queue, const PreviewRequest& request) override;

private:
    FindOptions m_options;
};

} // namespace colvane
