// SPDX-License-Identifier: MIT
#pragma once
// How pages leave the builder: the printer selection of ".Open", ".Preview" (end the last
// page, show the page queue), ".Flush" (print the queued pages as one job on the current
// printer) and ".Close" (complete the job, tell the user the job's real outcome, report the
// preview outcome to the notify procedure, empty the queue, remove the page files).
#include <QString>
#include <optional>

namespace colvane {

struct RunState;

// Flushes of more pages than this show progress (one step per page); begin and end of
// progress are called around every flush.
constexpr int ProgressThresholdPages = 20;

// The printer selection dialog under the wait pointer; false when the user cancelled.
bool selectPrinterForRun();

// The preview rule: `param2` read as a number (first 99 characters, leading blanks, optional
// minus, digits, optional fraction cut off toward zero), its low 8 bits naming a parameter
// position; the preview is shown when that parameter counts as omitted (0 and 4..255 name
// none and count as omitted, 1 and 2 never are, 3 is omitted when `param3Omitted`).
bool previewRuleShows(const QString& param2, bool param3Omitted);

// ".Preview": ends the page, then shows the queue when the rule says so and the queue has a
// page. A run without any detail line has one page with only the page bands (the engine's
// endPage), which the preview shows. Ignored while no report is open.
void previewRun(RunState& state, const QString& param2, bool param3Omitted);
// ".Flush": ignored while no report is open, and after a flush of this run (the queue is then
// empty and later pages go straight to the job).
void flushRun(RunState& state);
// ".Close": ignored while no report is open. The notice tells the outcome of this run's print
// job: "Report printed on:" only when the job printed; a failed job is a stop message with the
// reason, a queued one says so, an abandoned one shows nothing; no job, no notice.
//   Normal:    with PreviewOutcome 1 the notice, otherwise only a failed job; then the
//              notification by PreviewOutcome ("Printed:<queue count>" or "Cancel from
//              Preview").
//   Silently:  ".Open" over an open run: only a failed job is shown; no notification.
//   WithoutUi: program end: nothing is shown and nothing notified.
// In every mode the queue is emptied and the run's private page files are removed.
enum class CloseMode { Normal, Silently, WithoutUi };
void closeRun(RunState& state, CloseMode mode = CloseMode::Normal);

} // namespace colvane
