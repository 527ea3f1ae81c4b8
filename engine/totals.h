// SPDX-License-Identifier: MIT
#pragma once
// Totals of an amount column: what a report asks for (the INI key "Totals", the form's total
// bindings) and the running sums the paginator keeps while the pages stream: the page's own,
// the carried-forward sum of the pages before, and the report's. Sums are exact decimal
// integers in the column's smallest unit (engine/amounts.h).
#include "engine/amounts.h"
#include "platform/status.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace colvane {

enum class TotalScope : quint8 { Page = 0, Carried = 1, Report = 2 };
constexpr int TotalScopes = 3;

// A column whose totals the detail area shows: a line of its own for each scope asked for.
struct TotalColumnRequest
{
    int column = 0;    // from 1, as the INI column entries count
    quint8 scopes = 7; // bit (1 << TotalScope)
    bool operator==(const TotalColumnRequest&) const = default;
};

struct TotalsRequest
{
    QList<TotalColumnRequest> columns;
    QString labels[TotalScopes] = {QStringLiteral("Page total"), QStringLiteral("Carried forward"),
                                   QStringLiteral("Total")};

    bool asks(TotalScope scope) const;
};

// "4", "4:page,carried,report", "4,5", "4:page;5:report" (entries by ';', columns of an entry
// without kinds by ','). Fails naming the first part that is neither a column number nor a kind.
Result<QList<TotalColumnRequest>> parseTotalsKey(const QString& value);
// "Sum,Brought forward,Grand total" (page, carried, report; by ','): each non-empty place replaces
// its label.
void applyTotalLabels(TotalsRequest& request, const QString& value);
// "page", "carried", "report".
std::optional<TotalScope> totalScopeNamed(const QString& name);

// The sums of one column while the pages stream.
class ColumnTotals
{
public:
    explicit ColumnTotals(int column = 0) : m_column(column) {}
    int column() const { return m_column; }

    // A field of a detail line on `page`: added, or counted as unreadable; blank adds nothing.
    void addField(const QString& text, int page);
    // A new page: what the report holds so far is carried forward, the page starts at 0.
    void startPage();
    QString text(TotalScope scope) const;
    AmountUnits units(TotalScope scope) const; // at decimals()
    int decimals() const { return m_format.decimals; }
    const AmountFormat& format() const { return m_format; }
    // "Column 4: 3 values could not be read as amounts, the first on page 2: 'n/a'", once:
    // empty when every value was read or the warning was given already.
    QString takeUnreadableWarning();
    int unreadableCount() const { return m_unreadable; }

private:
    void merge(const AmountFormat& format);

    int m_column;
    AmountFormat m_format;
    bool m_prefixTaken = false, m_groupingTaken = false, m_separatorTaken = false;
    AmountUnits m_sums[TotalScopes] = {0, 0, 0};
    int m_unreadable = 0;
    int m_firstUnreadablePage = 0;
    QString m_firstUnreadable;
    bool m_warned = false;
};

} // namespace colvane
