#include "report/inidefinition.h"

#include "platform/profile.h"
#include "report/columns.h"
#include "report/messages.h"
#include "report/pagetexts.h"
#include "report/runstate.h"
#include "report/textrules.h"

namespace colvane {

namespace {
constexpr int XPositionCharacters = 4;
constexpr int EntryTextFirst = 5;
constexpr int EntryTextCharacters = 32; // characters 5 to 36
const QString FormatDecimal = QStringLiteral("FORMAT:DECIMAL");
constexpr int DecimalShiftMm = 10;

// Applies one column entry; false when the entry is empty (position 0 and blank text).
bool applyColumnEntry(ReportEngine& engine, const ColumnDef& column, const QString& value)
{
    const int xMm = textrules::readNumber(textrules::characters(value, 1, XPositionCharacters));
    // Blank-padded to 32 characters in the entry layout; the padding never reaches a heading.
    const QString entryText = textrules::characters(value, EntryTextFirst, EntryTextCharacters);
    const int field = column.fieldControl;
    const int heading = column.headingControl;

    if (xMm != 0) {
        engine.setX(field, xMm);
        engine.setX(heading, xMm);
        engine.setHidden(field, false);
        engine.setHidden(heading, false);
    }
    if (textrules::isBlank(entryText))
        return xMm != 0;

    const qsizetype formatAt = entryText.indexOf(FormatDecimal, 0, Qt::CaseInsensitive);
    if (formatAt >= 0) {
        engine.setText(heading, entryText.left(formatAt));
        engine.setAlignment(field, TextAlign::Left);
        engine.setAlignment(field, TextAlign::Decimal);
        engine.setX(field, engine.x(field).value_or(0) - DecimalShiftMm);
    } else {
        engine.setText(heading, textrules::withoutTrailingBlanks(entryText));
    }
    return true;
}
} // namespace

QString iniSectionName(const QString& name)
{
    return textrules::withoutTrailingBlanks(
        textrules::cutToCapacity(name, profile::SectionCapacity));
}

void readIniDefinition(RunState& state)
{
    const QString section = iniSectionName(state.procedureName);
    const QString& file = state.iniFileName;

    int entriesRead = 0;
    if (state.target) {
        const QList<ColumnDef>& columns = state.target->form().columns;
        for (qsizetype index = 0; index < columns.size(); ++index) {
            const QString key = QStringLiteral("Rep%1").arg(index);
            const QString value = profile::readString(section, key, QString(), file);
            if (!applyColumnEntry(*state.target, columns.at(index), value))
                break;
            ++entriesRead;
        }
    }
    if (entriesRead == 0)
        messages::showStop(messages::NoReportProperties + state.procedureName,
                           messages::PrintErrorCaption);

    for (const char16_t* name : PageTextNames) {
        const QString key = QString::fromUtf16(name);
        state.iniValue = textrules::cutToCapacity(
            profile::readString(section, key, QString(), file), IniValueCapacity);
        if (!state.iniValue.isEmpty())
            setPageText(state, key, state.iniValue);
    }
}

} // namespace colvane
