// SPDX-License-Identifier: MIT
#include "report/inidefinition.h"

#include "platform/profile.h"
#include "report/columns.h"
#include "report/messages.h"
#include "report/pagetexts.h"
#include "report/runstate.h"
#include "report/textrules.h"
#include "ui/uiport.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // For example, "120 Amount FORMAT:DECIMAL" gives position 120 from the first four characters
    // and "Amount FORMAT:DECIMAL" as the entry text.
    const int xMm = textrules::readNumber(textrules::characters(value, 1, XPositionCharacters));
    // Blank-padded to 32 characters in the entry layout; the padding never reaches a heading.
    const QString entryText = textrules::characters(value, EntryTextFirst, EntryTextCharacters);
    const int field = column.fieldControl;
    const int heading = column.headingControl;

    // Position 0 means that none was given: both controls then keep their place and their hidden
    // state, even if the entry sets a heading.
    if (xMm != 0) {
        engine.setX(field, xMm);
        engine.setX(heading, xMm);
        engine.setHidden(field, false);
        engine.setHidden(heading, false);
    }
    // A position without text is still an entry: the column is placed, its heading text is left
    // alone, and reading goes on to the next key.
    if (textrules::isBlank(entryText))
        return xMm != 0;

    // The whole format word must lie within the 32 characters, which leaves at most 18 for the
    // heading before it. After a longer heading the word is cut off, is not recognised and stays
    // in the heading.
    const qsizetype formatAt = entryText.indexOf(FormatDecimal, 0, Qt::CaseInsensitive);
    if (formatAt >= 0) {
        engine.setText(heading, entryText.left(formatAt));
        engine.setAlignment(field, TextAlign::Left);
        engine.setAlignment(field, TextAlign::Decimal);
        // Only the field moves, the heading stays: at position 120 the field goes to 110 and the
        // heading remains at 120.
        engine.setX(field, engine.x(field).value_or(0) - DecimalShiftMm);
    } else {
        engine.setText(heading, textrules::withoutTrailingBlanks(entryText));
    }
    return true;
}
} // namespace

namespace {
// Why the definition of `section` was not found in `fileName`: the path it was looked for
// as, and what kept it from being read, or that it lacks the section's first entry.
QString whyNoDefinition(const QString& fileName, const QString& section)
{
    // The profile read has only returned empty text, so the cause is worked out afresh here, from
    // the file itself to its content. The first check that fails gives the reason.
    const QString path = profile::resolvePath(fileName);
    const QByteArray native = QFile::encodeName(path);
    QString why;
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("it is not a regular file");
    } else if (st.st_size > profile::MaxFileBytes) {
        why = QStringLiteral("it is larger than %1 bytes").arg(profile::MaxFileBytes);
    } else if (const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC); fd < 0) {
        // Opened only to learn whether it can be read; the descriptor is closed again at once.
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        ::close(fd);
        // The file exists, has an accepted size and can be opened, so what is lacking is the entry
        // and not the file.
        return QStringLiteral("The INI file %1 (%2) gives no first column (key Rep0) in the "
                              "section [%3].")
            .arg(fileName, path, section);
    }
    QString name = fileName;
    // The replacement works on a copy, so that a name such as "reports\sales.ini" counts as having
    // a folder while the message still shows it as it was given.
    const bool bare = !name.replace(QLatin1Char('\\'), QLatin1Char('/')).contains(u'/');
    return QStringLiteral("The INI file %1 was looked for as %2%3 and was not read: %4.")
        .arg(fileName, path,
             bare ? QStringLiteral(" (a name without a folder is looked for in the "
                                   "configuration folder)")
                  : QString(),
             why);
}
} // namespace

namespace {
// "Totals=4" or "Totals=4:page,carried,report" and "TotalLabels=...": the totals lines of the
// detail area. A key the reader cannot read is named in a warning and asks for no totals.
void readTotals(RunState& state, const QString& section)
{
    if (!state.target)
        return;
    const QString totals =
        profile::readString(section, QStringLiteral("Totals"), QString(), state.iniFileName);
    // Without the key the target's totals are left as they are, and "TotalLabels" is not looked
    // at.
    if (textrules::isBlank(totals))
        return;
    Result<QList<TotalColumnRequest>> columns = parseTotalsKey(totals);
    if (!columns) {
        ui().warning(QStringLiteral("The INI key Totals=%1 in the section [%2] of %3 asks for no "
                                    "totals: %4.")
                         .arg(totals, section, state.iniFileName, columns.error()));
        // Labels are not read either; the page texts still are, since readIniDefinition carries on
        // after this.
        return;
    }
    TotalsRequest request;
    request.columns = columns.value();
    applyTotalLabels(request, profile::readString(section, QStringLiteral("TotalLabels"), QString(),
                                                  state.iniFileName));
    state.target->setTotals(request);
}
} // namespace

QString iniSectionName(const QString& name)
{
    // Cutting comes first because the cut itself can leave a blank at the end, which must go as
    // well. The typeface lookup of ".Open" uses this function too, so both look under the same
    // section name.
    return textrules::withoutTrailingBlanks(
        textrules::cutToCapacity(name, profile::SectionCapacity));
}

// Columns, totals and page texts are read one after the other, and trouble in one does not stop
// the next. The procedure name and the INI file name must be stored beforehand.
void readIniDefinition(RunState& state)
{
    const QString section = iniSectionName(state.procedureName);
    const QString& file = state.iniFileName;

    int entriesRead = 0;
    if (state.target) {
        const QList<ColumnDef>& columns = state.target->form().columns;
        // Key numbers start at 0 like the list, so "Rep0" belongs to columns.at(0), and the form's
        // column count sets the last key that is read.
        for (qsizetype index = 0; index < columns.size(); ++index) {
            const QString key = QStringLiteral("Rep%1").arg(index);
            const QString value = profile::readString(section, key, QString(), file);
            // A gap ends the list: with "Rep0", "Rep1" and "Rep3" given but no "Rep2", two columns
            // are applied and "Rep3" is ignored.
            if (!applyColumnEntry(*state.target, columns.at(index), value))
                break;
            ++entriesRead;
        }
    }
    // The warning carries the detailed cause, the message box the fixed text for the user.
    if (entriesRead == 0) {
        ui().warning(whyNoDefinition(file, section));
        messages::showStop(messages::NoReportProperties + state.procedureName,
                           messages::PrintErrorCaption);
    }

    readTotals(state, section);

    // These come after the title texts set by ".Open", so a key given in the file replaces the
    // default head, foot or right text.
    for (const PageTextRow& row : pageTexts) {
        const QString key = QString::fromUtf16(row.name);
        state.iniValue = textrules::cutToCapacity(
            profile::readString(section, key, QString(), file), IniValueCapacity);
        // An empty value is skipped, as passing it on would wipe the text already set.
        if (!state.iniValue.isEmpty())
            setPageText(state, key, state.iniValue);
    }
}

} // namespace colvane
