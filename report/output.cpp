#include "report/output.h"

#include "platform/programvalues.h"
#include "report/columns.h"
#include "report/messages.h"
#include "report/runstate.h"
#include "report/textrules.h"
#include "ui/uiport.h"

namespace colvane {

namespace {
constexpr int PreviewParameterCharacters = 99;

// The low 8 bits of the whole number that `text` starts with (see previewRuleShows).
int lowByteOfNumber(const QString& text)
{
    const QString cut = textrules::cutToCapacity(text, PreviewParameterCharacters);
    qsizetype i = 0;
    while (i < cut.size() && cut.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < cut.size() && cut.at(i) == u'-') {
        negative = true;
        ++i;
    }
    // Working modulo 256 gives the exact low byte of any length of digits; the fraction
    // only ever cuts toward zero, so it does not change the whole part.
    unsigned value = 0;
    for (; i < cut.size(); ++i) {
        const char16_t c = cut.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = (value * 10 + unsigned(c - u'0')) & 0xFFu;
    }
    return int(negative ? (0x100u - value) & 0xFFu : value);
}

void showJobOutcome(const PrintJobResult& result, const QString& device)
{
    switch (result.outcome) {
    case PrintJobResult::Outcome::Printed:
        ui().message(messages::PrintedOn + device, messages::PrintCaption, MessageIcon::Printer);
        break;
    case PrintJobResult::Outcome::Queued:
        ui().message(messages::QueuedOn + device + QStringLiteral(": ") +
                         messages::QueuedExplanation,
                     messages::PrintCaption, MessageIcon::Printer);
        break;
    case PrintJobResult::Outcome::Failed:
        messages::showStop(messages::NotPrintedOn + device + QStringLiteral(": ") + result.reason);
        break;
    case PrintJobResult::Outcome::Abandoned:
        break; // the user cancelled it while it was being prepared
    }
}
} // namespace

bool selectPrinterForRun()
{
    ui().setWaitPointer(true);
    const bool accepted = ui().selectPrinter(messages::PrinterSelectionTitle);
    ui().setWaitPointer(false);
    return accepted;
}

bool previewRuleShows(const QString& param2, bool param3Omitted)
{
    switch (lowByteOfNumber(param2)) {
    case 1: // Method: never omitted
    case 2: // Param2: given, being this number
        return false;
    case 3:
        return param3Omitted;
    default: // 0 and 4..255 name no parameter
        return true;
    }
}

void previewRun(RunState& state, const QString& param2, bool param3Omitted)
{
    if (!state.target)
        return;
    const Status ended = state.target->endPage();
    if (!ended)
        reportEngineFailure(state, ended.message);
    if (previewRuleShows(param2, param3Omitted) && !state.queue.isEmpty()) {
        const PreviewResult answer = ui().preview(state.queue);
        PreviewOutcome = answer.print ? 1 : 2;
        state.previewChoices = answer.choices;
    }
}

void flushRun(RunState& state)
{
    // After a flush the queue is empty and later pages go straight to the job, so a further
    // flush has nothing to send.
    if (!state.target || state.flushPrinter)
        return;
    std::shared_ptr<PrinterPort> printer = currentPrinterShared();
    const int total = state.queue.count();
    const bool showSteps = total > ProgressThresholdPages;
    ui().beginProgress(messages::FlushProgress, total);
    const Status flushed = state.target->flushPreview(
        *printer,
        PrintJobRequest{QString(), state.procedureName,
                        state.previewChoices.value_or(PrintChoices())},
        [showSteps](int done, int) { return !showSteps || ui().stepProgress(done); });
    ui().endProgress();
    if (flushed)
        state.flushPrinter = printer;
    else
        messages::showStop(messages::NotPrintedOn + printer->deviceName() + QStringLiteral(": ") +
                           flushed.message);
}

void closeRun(RunState& state, CloseMode mode)
{
    if (!state.target)
        return;
    for (int column = FirstColumn; column <= LastColumn; ++column)
        state.target->setHidden(fieldControl(column), true);
    const std::optional<PrintJobResult> job = state.target->close();
    state.target = nullptr;
    const std::shared_ptr<PrinterPort> printer = std::move(state.flushPrinter);

    // The notice belongs to a run whose user chose Print; otherwise (and when silent) only a
    // failed job is shown, as a failure is never silent.
    const bool noticeWanted = mode == CloseMode::Normal && PreviewOutcome == 1;
    if (job && mode != CloseMode::WithoutUi &&
        (noticeWanted || job->outcome == PrintJobResult::Outcome::Failed))
        showJobOutcome(*job, printer ? printer->deviceName() : currentPrinter().deviceName());

    if (mode == CloseMode::Normal && state.notify) {
        if (PreviewOutcome == 1)
            state.notify(state.procedureName, messages::NotifyKind,
                         messages::NotifyPrinted + QString::number(state.queue.count()));
        else
            state.notify(state.procedureName, messages::NotifyKind, messages::NotifyCancelled);
    }

    state.queue.clear();
    if (!state.runPagesKept)
        state.store.removeAll();
}

} // namespace colvane
