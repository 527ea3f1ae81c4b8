// SPDX-License-Identifier: MIT
#include "report/columns.h"

#include "report/messages.h"
#include "report/runstate.h"
#include "report/textrules.h"

namespace colvane {

void placeColumn(RunState& state, const QString& xText, const QString& columnText)
{
    const int column = textrules::readNumber(columnText);
    if (!state.target || !isColumn(column))
        return;
    const int xMm = textrules::readNumber(xText);
    state.target->setX(fieldControl(column), xMm);
    state.target->setX(headingControl(column), xMm);
    state.target->setHidden(fieldControl(column), false);
    state.target->setHidden(headingControl(column), false);
}

void setColumnHeading(RunState& state, const QString& heading, const QString& columnText)
{
    const int column = textrules::readNumber(columnText);
    if (!state.target || !isColumn(column))
        return;
    state.target->setText(headingControl(column), heading);
}

void setColumnField(RunState& state, const QString& field, const QString& columnText)
{
    if (!state.engine || !state.engine->isOpen())
        return;
    static const textrules::NameSet names{
        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
        QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
        QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    const int index = names.match(columnText);
    if (index >= 0)
        state.engine->setText(fieldControl(FirstColumn + index), field);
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
    state.engineFailureShown = true;
    messages::showStop(messages::PagesNotStored + reason);
}

} // namespace colvane
