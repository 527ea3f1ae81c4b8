// SPDX-License-Identifier: MIT
#include "engine/pagesearch.h"

#include "engine/renderer.h"

#include <QFontMetricsF>

namespace colvane {

namespace {

// Marks count, so "cafe" followed by a combining accent is no whole word.
bool wordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

} // namespace

QList<TextMatch> findOnPage(const PageDescription& page, const FindOptions& options)
{
    QList<TextMatch> matches;
    const qsizetype length = options.text.size();
    // An empty text would match at every position without moving `from` on, and the loop below
    // would never end.
    if (length == 0)
        return matches;
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int t = 0; t < page.texts.size(); ++t) {
        const QString& text = page.texts.at(t).text;
        qsizetype from = 0;
        while (from + length <= text.size()) {
            const qsizetype at = text.indexOf(options.text, from, cs);
            if (at < 0)
                break;
            const qsizetype end = at + length;
            if (options.wholeWords && ((at > 0 && wordCharacter(text.at(at - 1))) ||
                                       (end < text.size() && wordCharacter(text.at(end))))) {
                // Only one character on, since a whole word may overlap the refused match: "a a"
                // in "ba a a" is refused at 1 and found at 3.
                from = at + 1;
                continue;
            }
            matches.append(TextMatch{t, int(at), int(length)});
            from = end;
        }
    }
    return matches;
}

// `match` must come from this same page: only its text index is checked, and one out of range
// gives an empty box.
QRectF matchBoxMm(const PageDescription& page, const TextMatch& match)
{
    if (match.text < 0 || match.text >= page.texts.size())
        return {};
    constexpr double Scale = 20.0; // measuring units per form millimetre
    const PageText& text = page.texts.at(match.text);
    const TextPlacement placed = placeText(text, page.fontFamily, Scale, QPointF(0, 0), nullptr);
    const QFontMetricsF metrics(placed.font);
    const double whole = metrics.horizontalAdvance(text.text);
    // Both edges are measured as widths from the start of the text, so the box begins where the
    // preceding characters end.
    const double before = metrics.horizontalAdvance(text.text.left(match.start));
    const double through = metrics.horizontalAdvance(text.text.left(match.start + match.length));
    // Fits measured widths to the placed width: placed 100 and measured 200 give 0.5, so a match
    // from 40 to 100 starts 20 in and is 30 wide. A text without width keeps 1.
    const double share = whole > 0 ? placed.rect.width() / whole : 1.0;
    const QRectF box(placed.rect.left() + before * share, placed.rect.top(),
                     (through - before) * share, placed.rect.height());
    return QRectF(box.x() / Scale, box.y() / Scale, box.width() / Scale, box.height() / Scale);
}

} // namespace colvane
