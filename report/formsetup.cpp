// SPDX-License-Identifier: MIT
#include "report/formsetup.h"

#include "platform/clock.h"
#include "platform/daytime.h"
#include "platform/profile.h"
#include "report/inidefinition.h"
#include "report/messages.h"
#include "report/pagetexts.h"
#include "report/runstate.h"
#include "report/textrules.h"

namespace colvane {

namespace {
const QString LogoSection = QStringLiteral("Logo Info");
constexpr int LogoValueCapacity = 32; // the entry text of a call
const QString DefaultRightText = QStringLiteral("Colvane");

// A value of the default profile as the 32-character entry text holds it; empty when blank.
QString readLogoValue(const QString& key)
{
    // The cut comes before the blank test, so a value whose first 32 characters are blank counts
    // as not set, whatever follows them.
    const QString value = textrules::cutToCapacity(
        profile::readString(LogoSection, key, QString(), QString()), LogoValueCapacity);
    return textrules::isBlank(value) ? QString() : textrules::withoutTrailingBlanks(value);
}
} // namespace

// openRun calls this once an earlier run has been closed, and sets the procedure name only after
// it succeeds. The texts are emptied before anything can fail, so a failed open still loses what
// ".Var" or ".Ini" had stored.
bool resetAndOpen(RunState& state)
{
    state.fontName.clear();
    for (const PageTextRow& row : pageTexts)
        (state.*row.text).clear();
    state.iniFileName.clear();
    state.iniValue.clear();
    state.queue.clear();
    // flushRun returns early while a flush printer is set, so one left over would keep the new run
    // from being flushed.
    state.flushPrinter.reset();
    state.previewChoices.reset();
    state.engineFailureShown = false;

    // Fixed for the whole run here: closeRun goes by this flag, so a folder chosen while the run
    // is open does not change whether its pages are removed.
    state.runPagesKept = !state.keptPagesFolder.isEmpty();
    const Status begun = state.store.begin(state.keptPagesFolder);
    if (!begun) {
        messages::showStop(messages::ReportNotOpened + begun.message);
        return false;
    }
    const Status opened = state.engine->open(&state.queue, &state.store);
    if (!opened) {
        messages::showStop(messages::ReportNotOpened + opened.message);
        return false;
    }
    // Set only after both the store and the engine have opened, because the other methods take a
    // null target to mean that there is no report. applyLogoSettings below needs it too.
    state.target = state.engine.get();
    // The engine gets the address of each text, not its value; the texts are still empty here and
    // are filled later.
    for (const PageTextRow& row : pageTexts)
        state.engine->bindVariable(QString::fromUtf16(row.binding), &(state.*row.text));
    applyLogoSettings(state);
    return true;
}

void applyLogoSettings(RunState& state)
{
    if (!state.target)
        return;
    // Without an image name the other logo keys are not read and the control stays as the form has
    // it.
    const QString image = readLogoValue(QStringLiteral("Image"));
    if (image.isEmpty())
        return;
    ReportEngine& engine = *state.target;
    engine.setText(LogoControl, image);
    // A missing or blank position or size leaves the form's own value, while a written 0 is
    // applied.
    if (const QString v = readLogoValue(QStringLiteral("XPos")); !v.isEmpty())
        engine.setX(LogoControl, textrules::readNumber(v));
    if (const QString v = readLogoValue(QStringLiteral("YPos")); !v.isEmpty())
        engine.setY(LogoControl, textrules::readNumber(v));
    if (const QString v = readLogoValue(QStringLiteral("Width")); !v.isEmpty())
        engine.setWidth(LogoControl, textrules::readNumber(v));
    if (const QString v = readLogoValue(QStringLiteral("Height")); !v.isEmpty())
        engine.setHeight(LogoControl, textrules::readNumber(v));
    // The logo's alternative text makes it a figure for readers that are not eyes; without
    // one it is decorative. Not cut to the entry capacity: it is a sentence, not a setting.
    engine.setAltText(
        LogoControl,
        profile::readString(LogoSection, QStringLiteral("Alt"), QString(), QString()).trimmed());
}

void setUpTitleAndFont(RunState& state)
{
    // resetAndOpen has emptied the name, so ".Open" reads it from the profile each time. The
    // procedure name must already be stored, as it selects the section.
    if (state.fontName.isEmpty())
        state.fontName = textrules::cutToCapacity(
            profile::readString(iniSectionName(state.procedureName), QStringLiteral("RepFont"),
                                QString(), QString()),
            FontNameCapacity);
    if (!state.fontName.isEmpty() && state.target)
        state.target->setFontName(state.fontName);

    setPageText(state, QStringLiteral("V_H"), state.procedureName);
    // Date and time are taken once, here, so the foot line tells when the run was opened, not when
    // it was printed.
    setPageText(state, QStringLiteral("V_F"),
                textrules::withoutTrailingBlanks(state.procedureName) + QStringLiteral(" on ") +
                    DATETEXT(todayDayNumber()) + QStringLiteral(" ,") + TIMETEXT(timeOfDayValue()));
    setPageText(state, QStringLiteral("V_R"), DefaultRightText);
}

} // namespace colvane
