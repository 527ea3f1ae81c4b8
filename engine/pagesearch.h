// SPDX-License-Identifier: MIT
#pragma once
// Finding a text on report pages: every occurrence of the text inside one text of a page
// (a match never spans two texts), optionally with the letter case as typed and only as a
// whole word, and the box a match takes on the sheet.
#include "engine/pagefile.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace colvane {

struct FindOptions
{
    QString text;
    bool matchCase = false;
    bool wholeWords = false; // the characters beside a match are no letter, digit or '_'
};

struct TextMatch
{
    int text = 0;   // index into PageDescription::texts
    int start = 0;  // first character
    int length = 0; // characters
    bool operator==(const TextMatch&) const = default;
};

// The matches on a page, in text order and, within a text, left to right, not overlapping.
// An empty search text matches nothing.
QList<TextMatch> findOnPage(const PageDescription& page, const FindOptions& options);

// The box of a match on the sheet, in form millimetres from the top-left corner: the height
// of the text line and the share of the drawn text's width that the matched characters take.
// Needs a QGuiApplication (it measures with the page's fonts).
QRectF matchBoxMm(const PageDescription& page, const TextMatch& match);

} // namespace colvane
