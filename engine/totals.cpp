// SPDX-License-Identifier: MIT
#include "engine/totals.h"

#include <QStringList>

namespace colvane {

// Turns the text of a totals request into columns, scope bits and labels, and keeps the running
// sums of a column as pages stream. Each readable field first widens the column's format, is then
// scaled to the column's decimals and goes into the page and report sums. Starting a page copies
// the report sum into the carried one, so that call must come before the page's first field.
// Unreadable fields leave the sums alone and are counted for a single warning.
bool TotalsRequest::asks(TotalScope scope) const
{
    for (const TotalColumnRequest& c : columns)
        if (c.scopes & (1u << quint8(scope)))
            return true;
    return false;
}

std::optional<TotalScope> totalScopeNamed(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("page"))
        return TotalScope::Page;
    if (n == QLatin1String("carried"))
        return TotalScope::Carried;
    if (n == QLatin1String("report"))
        return TotalScope::Report;
    return std::nullopt;
}

namespace {

// Surrounding blanks are accepted; zero, negatives, anything above 99 and non-numbers give
// nullopt, which the parser turns into its failure message.
std::optional<int> columnNumber(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= 99 ? std::optional<int>(n) : std::nullopt;
}

} // namespace

Result<QList<TotalColumnRequest>> parseTotalsKey(const QString& value)
{
    using R = Result<QList<TotalColumnRequest>>;
    QList<TotalColumnRequest> columns;
    // A column named twice keeps its first place in the list and gathers the bits:
    // "4:page;4:report" gives one request with scopes 1 | 4 = 5.
    const auto add = [&columns](TotalColumnRequest request) {
        for (TotalColumnRequest& c : columns)
            if (c.column == request.column) {
                c.scopes |= request.scopes;
                return;
            }
        columns.append(request);
    };
    for (const QString& entry : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (entry.trimmed().isEmpty())
            continue;
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            for (const QString& part : entry.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const std::optional<int> column = columnNumber(part);
                if (!column)
                    return R::failure(QStringLiteral("\"%1\" is not a column number").arg(part));
                // Without kinds a column gets all three scopes, 1 | 2 | 4 = 7.
                add({*column, 7});
            }
            continue;
        }
        // Only one column may stand before the colon: "4,5:page" fails, because "4,5" is no
        // number.
        const std::optional<int> column = columnNumber(entry.left(colon));
        if (!column)
            return R::failure(
                QStringLiteral("\"%1\" is not a column number").arg(entry.left(colon)));
        TotalColumnRequest request{*column, 0};
        // Empty parts are kept here, so "4:" or "4:page," is refused instead of yielding a request
        // with missing kinds.
        for (const QString& kind : entry.mid(colon + 1).split(QLatin1Char(','))) {
            const std::optional<TotalScope> scope = totalScopeNamed(kind);
            if (!scope)
                return R::failure(
                    QStringLiteral("\"%1\" is not a kind of total (page, carried, report)")
                        .arg(kind.trimmed()));
            request.scopes |= quint8(1u << quint8(*scope));
        }
        add(request);
    }
    return columns;
}

void applyTotalLabels(TotalsRequest& request, const QString& value)
{
    // Empty places are kept because position selects the scope: ",,Sum" changes only the report
    // label.
    const QStringList labels = value.split(QLatin1Char(','));
    for (int i = 0; i < TotalScopes && i < labels.size(); ++i)
        if (!labels.at(i).trimmed().isEmpty())
            request.labels[i] = labels.at(i).trimmed();
}

void ColumnTotals::merge(const AmountFormat& format)
{
    if (!m_prefixTaken) { // the column's first value gives its prefix and suffix
        m_format.prefix = format.prefix;
        m_format.suffix = format.suffix;
        m_prefixTaken = true;
    }
    // A null grouping settles nothing, so a later value can still supply it.
    if (!m_groupingTaken && !format.grouping.isNull()) {
        m_format.grouping = format.grouping;
        m_groupingTaken = true;
    }
    if (!m_separatorTaken && format.decimals > 0) {
        m_format.decimalSeparator = format.decimalSeparator;
        m_separatorTaken = true;
    }
    if (!m_format.negativeSeen && format.negativeSeen) {
        m_format.negative = format.negative;
        m_format.negativeSeen = true;
    }
    // Decimals only grow, and all three sums are rescaled with them, the carried one too. A sum of
    // 12 at 0 decimals becomes 1200 when 3.45 arrives.
    if (format.decimals > m_format.decimals) {
        for (AmountUnits& sum : m_sums)
            sum = rescaleAmount(sum, m_format.decimals, format.decimals);
        m_format.decimals = format.decimals;
    }
}

void ColumnTotals::addField(const QString& text, int page)
{
    if (isBlankAmount(text))
        return;
    const std::optional<Amount> amount = readAmount(text);
    if (!amount) {
        if (m_unreadable++ == 0) {
            m_firstUnreadablePage = page;
            m_firstUnreadable = text.trimmed();
        }
        return;
    }
    // Merging must come first: it may raise the column's decimals, to which the units are then
    // scaled. After 3.45, a plain 7 is added as 700.
    merge(amount->format);
    const AmountUnits units =
        rescaleAmount(amount->units, amount->format.decimals, m_format.decimals);
    m_sums[int(TotalScope::Page)] += units;
    m_sums[int(TotalScope::Report)] += units;
}

void ColumnTotals::startPage()
{
    m_sums[int(TotalScope::Carried)] = m_sums[int(TotalScope::Report)];
    m_sums[int(TotalScope::Page)] = 0;
}

AmountUnits ColumnTotals::units(TotalScope scope) const
{
    return m_sums[int(scope)];
}

QString ColumnTotals::text(TotalScope scope) const
{
    return writeAmount(m_sums[int(scope)], m_format);
}

QString ColumnTotals::takeUnreadableWarning()
{
    if (m_unreadable == 0 || m_warned)
        return {};
    // Later unreadable values still count but are never reported, so the count is complete only if
    // this is called after the last field.
    m_warned = true;
    if (m_unreadable == 1)
        return QStringLiteral("Column %1: 1 value could not be read as an amount, on page %2: "
                              "'%3'")
            .arg(m_column)
            .arg(m_firstUnreadablePage)
            .arg(m_firstUnreadable);
    // The field's own text is inserted last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("Column %1: %2 values could not be read as amounts, the first on page "
                          "%3: '%4'")
        .arg(m_column)
        .arg(m_unreadable)
        .arg(m_firstUnreadablePage)
        .arg(m_firstUnreadable);
}

} // namespace colvane
