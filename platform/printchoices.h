// SPDX-License-Identifier: MIT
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
    // The paper a report form is laid out for, by its self-describing name
    // ("na_letter_8.5x11in"), and its orientation: empty and nullopt ask for nothing, so the
    // printer's own paper and orientation hold (the built-in form).
    QString media;
    std::optional<bool> landscape;

    bool operator==(const PrintChoices& other) const = default;
};

// The sides choice that a short name names: "one", "two-long" or "two-short"; none for any
// other text.
inline std::optional<PrintChoices::Sides> sidesFromName(QStringView name)
{
    if (name == u"one")
        return PrintChoices::Sides::OneSided;
    if (name == u"two-long")
        return PrintChoices::Sides::TwoSidedLongEdge;
    if (name == u"two-short")
        return PrintChoices::Sides::TwoSidedShortEdge;
    return std::nullopt;
}

// The IPP keyword of a sides choice ("two-sided-long-edge"); empty for Default.
inline QString sidesKeyword(PrintChoices::Sides sides)
{
    switch (sides) {
    case PrintChoices::Sides::Default:
        break;
    case PrintChoices::Sides::OneSided:
        return QStringLiteral("one-sided");
    case PrintChoices::Sides::TwoSidedLongEdge:
        return QStringLiteral("two-sided-long-edge");
    case PrintChoices::Sides::TwoSidedShortEdge:
        return QStringLiteral("two-sided-short-edge");
    }
    return {};
}

} // namespace colvane
