// SPDX-License-Identifier: MIT
#include "capi/recordingprinter.h"

#include <atomic>

namespace colvane {

namespace {
// Wraps a printer and its jobs so that the end of a job becomes one event.
// RecordingPrinter::startJob has the inner printer start the job and puts a RecordingJob around
// it, which forwards the calls and counts the pages. Whichever ending comes first goes through
// report, which builds the event with printJobEvent and gives it to the sink. A job that is
// refused or cannot start has no RecordingJob, so RecordingPrinter sends its event directly, with
// 0 pages.
class RecordingJob : public PrintJob
{
public:
    RecordingJob(std::unique_ptr<PrintJob> inner, std::shared_ptr<PrinterPort> printer,
                 PrintChoices choices, EventSink sink)
        : m_inner(std::move(inner)), m_printer(std::move(printer)), m_choices(std::move(choices)),
          m_sink(std::move(sink))
    {
    }
    // Reports from the destructor's body, while the members that report reads still exist.
    ~RecordingJob() override
    {
        // A job dropped without finish() or abandon() sent nothing.
        if (!m_reported)
            report({PrintJobResult::Outcome::Abandoned, m_pages,
                    QStringLiteral("The print job ended before it was sent.")});
    }

    bool addPage(const PageDescription& page) override
    {
        const bool ok = m_inner->addPage(page);
        if (ok)
            ++m_pages;
        return ok;
    }
    // Counts the page as soon as the inner job accepts the file and takes it back if it is lost
    // later: three accepted and one lost leave 2. The callback holds a plain pointer to this
    // object, so it may run only while the object lives.
    bool addPageFile(const QString& pageFile, const LostPage& lost, int reportPages = 0) override
    {
        // The inner job may read the file later, on a thread of its own; a lost page is taken
        // back from the count there.
        const bool ok = m_inner->addPageFile(
            pageFile,
            [this, lost](const QString& reason) {
                --m_pages;
                lost(reason);
            },
            reportPages);
        if (ok)
            ++m_pages;
        return ok;
    }
    void settlePages() override { m_inner->settlePages(); }
    PrintJobResult finish() override
    {
        // Must come before report, which reads m_pages: pages lost while the inner job finishes
        // are then already taken off.
        PrintJobResult result = m_inner->finish();
        report(result);
        return result;
    }
    // Sends no event itself; that is left to the call that ends the job, or to the destructor.
    void interrupt() override { m_inner->interrupt(); }
    void fail(const QString& reason) override
    {
        // The inner job is simply abandoned; the reason for the failure goes into the event alone.
        m_inner->abandon();
        report({PrintJobResult::Outcome::Failed, m_pages, reason});
    }
    void abandon() override
    {
        m_inner->abandon();
        report({PrintJobResult::Outcome::Abandoned, m_pages,
                QStringLiteral("The print job was cancelled; nothing was printed.")});
    }

private:
    // The first result wins, so fail() followed by destruction gives one event. The page count in
    // the event is m_pages, not the one inside the result.
    void report(const PrintJobResult& result)
    {
        if (m_reported)
            return;
        // Set before the sink runs, so that a sink which ends the job again causes no second
        // event.
        m_reported = true;
        if (m_sink)
            m_sink(printJobEvent(m_printer->deviceName(), m_pages, result, m_choices));
    }

    std::unique_ptr<PrintJob> m_inner;
    std::shared_ptr<PrinterPort> m_printer; // its device name is read when the job ends
    PrintChoices m_choices;
    EventSink m_sink;
    // Atomic because the lost-page callback may lower it on the inner job's thread while pages are
    // still being added.
    std::atomic<int> m_pages = 0;
    bool m_reported = false;
};
} // namespace

QJsonObject printJobEvent(const QString& printer, int pages, const PrintJobResult& result,
                          const PrintChoices& choices)
{
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("print-job")},
                      {QStringLiteral("printer"), printer},
                      {QStringLiteral("pages"), pages}};
    if (choices.copies > 0)
        event.insert(QStringLiteral("copies"), choices.copies);
    // Tests whether a value is set, not what it is: an explicit false is written, an unset one is
    // left out.
    if (choices.collate)
        event.insert(QStringLiteral("collate"), *choices.collate);
    if (const QString sides = sidesKeyword(choices.sides); !sides.isEmpty())
        event.insert(QStringLiteral("sides"), sides);
    if (!choices.pages.isAll())
        event.insert(QStringLiteral("pageRange"), choices.pages.toString());
    if (choices.reverse)
        event.insert(QStringLiteral("reverse"), true);
    if (choices.color != PrintChoices::ColorMode::Default)
        event.insert(QStringLiteral("color"), choices.color == PrintChoices::ColorMode::Color
                                                  ? QStringLiteral("color")
                                                  : QStringLiteral("monochrome"));
    if (!choices.paperSource.isEmpty())
        event.insert(QStringLiteral("paperSource"), choices.paperSource);
    switch (result.outcome) {
    case PrintJobResult::Outcome::Printed:
        event.insert(QStringLiteral("ok"), true);
        break;
    case PrintJobResult::Outcome::Queued:
        // Accepted by the printer, which holds it in a stopped queue.
        event.insert(QStringLiteral("ok"), true);
        // A queued job has a reason although ok is true. EventStream::deliver goes by ok, so it
        // does not remember this job as failed.
        event.insert(QStringLiteral("reason"),
                     result.reason.isEmpty() ? QStringLiteral("The job waits in a stopped queue.")
                                             : result.reason);
        break;
    case PrintJobResult::Outcome::Failed:
    case PrintJobResult::Outcome::Abandoned:
        event.insert(QStringLiteral("ok"), false);
        event.insert(QStringLiteral("reason"), result.reason.isEmpty()
                                                   ? QStringLiteral("The job was not printed.")
                                                   : result.reason);
        break;
    }
    return event;
}

RecordingPrinter::RecordingPrinter(std::function<std::shared_ptr<PrinterPort>()> makePrinter,
                                   EventSink sink)
    : m_makePrinter(std::move(makePrinter)), m_sink(std::move(sink))
{
}

// Makes the printer on the first call and keeps it. A null result is not remembered as final: the
// next call asks makePrinter again. m_inner is mutable so that the const queries can do this too.
std::shared_ptr<PrinterPort> RecordingPrinter::inner() const
{
    if (!m_inner && m_makePrinter)
        m_inner = m_makePrinter();
    return m_inner;
}

bool RecordingPrinter::reversesPages() const
{
    const auto printer = inner();
    return printer && printer->reversesPages();
}

QString RecordingPrinter::deviceName() const
{
    const auto printer = inner();
    // This text also stands as the printer's name in the event of a job that found no printer.
    return printer ? printer->deviceName() : QStringLiteral("(no printer)");
}

// Reports the refusal without passing it to the wrapped printer, though asking for the device name
// may make that printer.
void RecordingPrinter::refuseJob(const PrintJobRequest& request, const QString& reason)
{
    if (m_sink)
        m_sink(printJobEvent(deviceName(), 0, {PrintJobResult::Outcome::Failed, 0, reason},
                             request.choices));
}

Result<std::unique_ptr<PrintJob>> RecordingPrinter::startJob(const PrintJobRequest& request)
{
    using R = Result<std::unique_ptr<PrintJob>>;
    const auto printer = inner();
    R started = printer ? printer->startJob(request)
                        : R::failure(QStringLiteral("No printer is installed on this machine."));
    if (!started) {
        // The event and the returned error carry the same reason.
        if (m_sink)
            m_sink(printJobEvent(deviceName(), 0,
                                 {PrintJobResult::Outcome::Failed, 0, started.error()},
                                 request.choices));
        return R::failure(started.error());
    }
    // The job shares ownership of the printer that started it, so the name can still be read at
    // the end even if this object is gone by then.
    std::unique_ptr<PrintJob> job = std::make_unique<RecordingJob>(
        std::move(started.value()), printer, request.choices, m_sink);
    return job;
}

} // namespace colvane
