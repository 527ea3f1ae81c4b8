#include "capi/recordingprinter.h"

namespace colvane {

namespace {
class RecordingJob : public PrintJob
{
public:
    RecordingJob(std::unique_ptr<PrintJob> inner, std::shared_ptr<PrinterPort> printer,
                 EventSink sink)
        : m_inner(std::move(inner)), m_printer(std::move(printer)), m_sink(std::move(sink))
    {
    }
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
    PrintJobResult finish() override
    {
        PrintJobResult result = m_inner->finish();
        report(result);
        return result;
    }
    void abandon() override
    {
        m_inner->abandon();
        report({PrintJobResult::Outcome::Abandoned, m_pages,
                QStringLiteral("The print job was cancelled; nothing was printed.")});
    }

private:
    void report(const PrintJobResult& result)
    {
        if (m_reported)
            return;
        m_reported = true;
        if (m_sink)
            m_sink(printJobEvent(m_printer->deviceName(), m_pages, result));
    }

    std::unique_ptr<PrintJob> m_inner;
    std::shared_ptr<PrinterPort> m_printer; // its device name is read when the job ends
    EventSink m_sink;
    int m_pages = 0;
    bool m_reported = false;
};
} // namespace

QJsonObject printJobEvent(const QString& printer, int pages, const PrintJobResult& result)
{
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("print-job")},
                      {QStringLiteral("printer"), printer},
                      {QStringLiteral("pages"), pages}};
    switch (result.outcome) {
    case PrintJobResult::Outcome::Printed:
        event.insert(QStringLiteral("ok"), true);
        break;
    case PrintJobResult::Outcome::Queued:
        // Accepted by the printer, which holds it in a stopped queue.
        event.insert(QStringLiteral("ok"), true);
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

std::shared_ptr<PrinterPort> RecordingPrinter::inner() const
{
    if (!m_inner && m_makePrinter)
        m_inner = m_makePrinter();
    return m_inner;
}

QString RecordingPrinter::deviceName() const
{
    const auto printer = inner();
    return printer ? printer->deviceName() : QStringLiteral("(no printer)");
}

Result<std::unique_ptr<PrintJob>> RecordingPrinter::startJob(const PrintJobRequest& request)
{
    using R = Result<std::unique_ptr<PrintJob>>;
    const auto printer = inner();
    R started = printer ? printer->startJob(request)
                        : R::failure(QStringLiteral("No printer is installed on this machine."));
    if (!started) {
        if (m_sink)
            m_sink(printJobEvent(deviceName(), 0,
                                 {PrintJobResult::Outcome::Failed, 0, started.error()}));
        return R::failure(started.error());
    }
    std::unique_ptr<PrintJob> job =
        std::make_unique<RecordingJob>(std::move(started.value()), printer, m_sink);
    return job;
}

} // namespace colvane
