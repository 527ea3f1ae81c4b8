#pragma once
// What a person chose for a print job: copies, sides, pages and the rest of a printer
// selection. A default-constructed value chooses nothing, so the printer's own settings
// (a CUPS destination's options and defaults) hold; each field that is set overrides them.
#include "platform/pagerange.h"

#include <QString>
#include <optional>

namespace colvane {

struct PrintChoices
{
    enum class Sides { Default, OneSided, TwoSidedLongEdge, TwoSidedShortEdge };
    enum class ColorMode { Default, Color, Monochrome };

    int copies = 0; // 0: the printer's own default; else 1 or more
    std::optional<bool> collate;
    Sides sides = Sides::Default;
    PageRange pages; // page numbers of the report, from 1; every page by default
    bool reverse = false;
    ColorMode color = ColorMode::Default;
    QString paperSource; // "": the printer's default

    bool operator==(const PrintChoices& other) const = default;
};

} // namespace colvane
