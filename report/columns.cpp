// SPDX-License-Identifier: MIT
#include "report/columns.h"

#include "report/messages.h"
#include "report/runstate.h"
#include "report/textrules.h"

namespace colvane {

void placeColumn(RunState& state, const QString& xText, const QString& columnText)
{
    const std::optional<ColumnDef> column =
        state.target ? state.target->column(textrules::readNumber(columnText)) : std::nullopt;
    if (!column)
        return;
    const int xMm = textrules::readNumber(xText);
    state.target->setX(column->fieldControl, xMm);
    state.target->setX(column->headingControl, xMm);
    state.target->setHidden(column->fieldControl, false);
    state.target->setHidden(column->headingControl, false);
}

void setColumnHeading(RunState& state, const QString& heading, const QString& columnText)
{
    const std::optional<ColumnDef> column =
        state.target ? state.target->column(textrules::readNumber(columnText)) : std::nullopt;
    if (column)
        state.target->setText(column->headingControl, heading);
}

void setColumnField(RunState& state, const QString& field, const QString& columnText)
{
    if (!state.engine || !state.engine->isOpen())
        return;
    static const textrules::NameSet names{
        QStringLiteral("1"), QStringLiteral("2"),  QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"),  QStringLiteral("7"), QStringLiteral("8"),
        QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11")};
    // A changed MaxFormColumns stops the build here, because a column without an entry in names
    // could not be filled.
    static_assert(MaxFormColumns == 11, "one name a column the form may define");
    // The position is zero-based: "10" gives index 9, hence column FirstColumn + 9 = 10.
    const int index = names.match(columnText);
    // The lookup runs before index is tested, so the index >= 0 condition must stay to drop its
    // result for unmatched text.
    if (const std::optional<ColumnDef> column = state.engine->column(FirstColumn + index);
        index >= 0 && column)
        state.engine->setText(column->fieldControl, field);
}

void printDetailLine(RunState& state)
{
    if (!state.target)
        return;
    const Status status = state.target->printDetail();
    if (!status)
        reportEngineFailure(state, status.message);
}

void reportEngineFailure(RunState& state, const QString& reason)
{
    if (state.engineFailureShown)
        return;
    // Set before the message, so a failure reported while showStop runs returns early.
    state.engineFailureShown = true;
    messages::showStop(messages::PagesNotStored + reason);
}

} // namespace colvane
