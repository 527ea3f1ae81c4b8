// SPDX-License-Identifier: MIT
#include "report/output.h"

#include "engine/renderer.h"
#include "platform/programvalues.h"
#include "report/columns.h"
#include "report/messages.h"
#include "report/runstate.h"
#include "report/textrules.h"
#include "ui/uiport.h"

#include <QStringList>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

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

// Runs `work` on a thread of its own while this thread, the UI's, stays responsive: the
// progress steps the work reports are shown here (ui().stepProgress), each of them, in order;
// the work does not wait for them to be shown, except for a step reported as awaited
// (step(done, true)), which returns once it and every step before it was answered. Once a
// step is answered No (Cancel), later steps are not shown and the work's next report (an
// awaited one included) returns false. Between steps
// ui().keepWaiting() shows that the program waits for `device`, and a Cancel there calls
// `cancel` once.
template <class T>
T whileTheWindowWaits(const std::function<T(const std::function<bool(int, bool)>& step)>& work,
                      const QString& device, const std::function<void()>& cancel)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<int> steps; // reported by the work, not shown yet
    bool stopped = false;  // a step was answered No
    qint64 reported = 0;   // steps reported by the work
    qint64 answered = 0;   // steps answered here (or dropped after a No)
    std::optional<T> result;
    std::thread worker;
    bool here = false; // no thread could be started: the work runs on this one
    const auto run = [&] {
        const std::function<bool(int, bool)> stepped = [&](int done, bool awaited) {
            if (here) { // on this thread: each step is answered as it comes
                if (!stopped && !ui().stepProgress(done))
                    stopped = true;
                return !stopped;
            }
            std::unique_lock lock(mutex);
            if (stopped)
                return false;
            steps.push_back(done);
            const qint64 mine = ++reported;
            if (steps.size() == 1)
                changed.notify_all();
            if (awaited)
                changed.wait(lock, [&] { return stopped || answered >= mine; });
            return !stopped;
        };
        T value = work(stepped);
        const std::lock_guard lock(mutex);
        result = std::move(value);
        changed.notify_all();
    };
    try {
        worker = std::thread(run);
    } catch (const std::system_error&) {
        here = true; // no thread to be had: the work runs here
        run();
    }
    bool cancelled = false;
    std::unique_lock lock(mutex);
    for (;;) {
        if (!steps.empty()) {
            const int done = steps.front();
            steps.pop_front();
            lock.unlock();
            const bool goOn = ui().stepProgress(done);
            lock.lock();
            ++answered;
            if (!goOn) {
                stopped = true;
                answered += qint64(steps.size());
                steps.clear();
            }
            changed.notify_all(); // an awaited step may wait for this answer
            continue;
        }
        if (result)
            break;
        if (changed.wait_for(lock, std::chrono::milliseconds(20),
                             [&] { return result.has_value() || !steps.empty(); }))
            continue;
        lock.unlock();
        const bool goOn = ui().keepWaiting(messages::WaitingForPrinter + device);
        if (!goOn && !cancelled) {
            cancelled = true;
            cancel();
        }
        lock.lock();
    }
    lock.unlock();
    if (worker.joinable())
        worker.join();
    ui().endWaiting();
    return std::move(*result);
}

void showJobOutcome(const PrintJobResult& result, const QString& device)
{
    switch (result.outcome) {
    case PrintJobResult::Outcome::Printed:
        ui().message(messages::PrintedOn + device, messages::PrintCaption, MessageIcon::Printer);
        break;
    case PrintJobResult::Outcome::Queued:
        ui().message(messages::QueuedOn + device + QStringLiteral(": ") +
                         (result.reason.isEmpty() ? messages::QueuedExplanation : result.reason),
                     messages::PrintCaption, MessageIcon::Printer);
        break;
    case PrintJobResult::Outcome::Failed:
        messages::showStop(messages::notPrintedOn(device, result.reason));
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
    for (const QString& warning : state.target->takeWarnings())
        ui().warning(warning); // an event, and a line on standard error
    if (previewRuleShows(param2, param3Omitted) && !state.queue.isEmpty()) {
        const PreviewResult answer = ui().preview(state.queue, PreviewRequest{state.procedureName});
        PreviewOutcome = answer.print ? 1 : 2;
        state.previewChoices = answer.choices;
    }
}

namespace {
// The paper and orientation of a form of one's own go with its job.
PrintChoices forTheForm(PrintChoices choices, const FormDef& form)
{
    if (form.isBuiltIn())
        return choices; // the printer's own paper, as the built-in form has always asked
    choices.media = form.mediaName;
    if (form.orientation != PaperOrientation::Printer)
        choices.landscape = form.orientation == PaperOrientation::Landscape;
    return choices;
}
} // namespace

void flushRun(RunState& state)
{
    // After a flush the queue is empty and later pages go straight to the job, so a further
    // flush has nothing to send.
    if (!state.target || state.flushPrinter)
        return;
    std::shared_ptr<PrinterPort> printer = currentPrinterShared();
    const int total = state.queue.count();
    const bool showSteps = total > ProgressThresholdPages;
    // The choices made in the preview for this flush, else those confirmed for the printer.
    const PrintJobRequest request{
        QString(), state.procedureName,
        forTheForm(state.previewChoices.value_or(confirmedChoices()), state.target->form())};
    ReportEngine* target = state.target;
    ui().beginProgress(messages::FlushProgress, total);
    const Status flushed = whileTheWindowWaits<Status>(
        [&](const std::function<bool(int, bool)>& step) {
            return target->flushPreview(*printer, request, [&](int done, int total) {
                // The last step waits for the answers: a Cancel
                // given to any step drops the job.
                return !showSteps || step(done, done == total);
            });
        },
        printer->deviceName(), [] {});
    ui().endProgress();
    if (flushed)
        state.flushPrinter = printer;
    else
        messages::showStop(messages::notPrintedOn(printer->deviceName(), flushed.message));
}

void warnOfCharactersWithoutFace()
{
    const QList<char32_t> missing = takeCharactersWithoutFace();
    if (missing.isEmpty())
        return;
    constexpr qsizetype Named = 20; // characters named; the rest are counted
    QStringList names;
    for (qsizetype i = 0; i < std::min(missing.size(), Named); ++i)
        names.append(QStringLiteral("U+%1 %2")
                         .arg(uint(missing.at(i)), 4, 16, QLatin1Char('0'))
                         .toUpper()
                         .arg(QString::fromUcs4(&missing.at(i), 1)));
    QString text = messages::NoFaceFor + names.join(QStringLiteral(", "));
    if (missing.size() > Named)
        text += messages::AndMore.arg(missing.size() - Named);
    ui().warning(text); // an event, and a line on standard error
}

void closeRun(RunState& state, CloseMode mode)
{
    if (!state.target)
        return;
    for (const ColumnDef& column : state.target->form().columns)
        state.target->setHidden(column.fieldControl, true);
    ReportEngine* target = state.target;
    const std::optional<PrintJobResult> job = whileTheWindowWaits<std::optional<PrintJobResult>>(
        [target](const std::function<bool(int, bool)>&) { return target->close(); },
        state.flushPrinter ? state.flushPrinter->deviceName() : currentPrinter().deviceName(),
        [target] { target->interruptPrinting(); });
    for (const QString& warning : target->takeWarnings())
        ui().warning(warning); // an event, and a line on standard error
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

    // Every page of the run has been laid out for its printer (and its preview) by now.
    if (mode != CloseMode::WithoutUi)
        warnOfCharactersWithoutFace();
    else
        (void)takeCharactersWithoutFace();

    state.queue.clear();
    if (!state.runPagesKept)
        state.store.removeAll();
}

} // namespace colvane
