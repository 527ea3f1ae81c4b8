// SPDX-License-Identifier: MIT
#include "fakeprinter.h"

namespace colvane::testing {

// Gathers the pages of one job privately and lets the printer's mode decide at finish() what
// becomes of them. startJob() hands each job a reference to its FakePrinter, so the printer must
// outlive the job. Pages reach the printer's list only when the outcome is Printed, while the
// count behind waitForPagesAdded() rises with each added page.
class FakeJob : public PrintJob
{
public:
    explicit FakeJob(FakePrinter& printer) : m_printer(printer) {}

    bool addPage(const PageDescription& page) override
    {
        m_pages.append(page);
        {
            // Waiting threads read only the count, so only the count is locked. The lock is
            // released before the notification so that a woken thread can take it at once.
            const std::lock_guard lock(m_printer.m_addedMutex);
            ++m_printer.m_pagesAdded;
        }
        m_printer.m_added.notify_all();
        return true;
    }

    PrintJobResult finish() override
    {
        PrintJobResult result;
        result.pages = int(m_pages.size());
        switch (m_printer.m_mode) {
        case FakePrinter::Mode::Fail:
            result.outcome = PrintJobResult::Outcome::Failed;
            result.reason = m_printer.m_reason;
            return result;
        case FakePrinter::Mode::Queue:
            result.outcome = PrintJobResult::Outcome::Queued; // waits; nothing printed yet
            return result;
        default:
            result.outcome = PrintJobResult::Outcome::Printed;
            break;
        }
        m_printer.printed.append(m_pages);
        return result;
    }

    void abandon() override
    {
        m_pages.clear();
        ++m_printer.abandonedJobs;
    }

private:
    FakePrinter& m_printer;
    QList<PageDescription> m_pages;
};

void FakePrinter::waitForPagesAdded(int pages)
{
    std::unique_lock lock(m_addedMutex);
    // The condition is tested before sleeping and after each wake-up, so a count already reached
    // returns immediately. There is no time limit.
    m_added.wait(lock, [&] { return m_pagesAdded >= pages; });
}

Result<std::unique_ptr<PrintJob>> FakePrinter::startJob(const PrintJobRequest& request)
{
    // A refused job is not recorded in requests.
    if (m_mode == Mode::RefuseStart)
        return Result<std::unique_ptr<PrintJob>>::failure(m_reason);
    requests.append(request);
    return Result<std::unique_ptr<PrintJob>>(std::make_unique<FakeJob>(*this));
}

} // namespace colvane::testing
