// SPDX-License-Identifier: MIT
#pragma once
// A printer for tests: keeps the pages of every finished job in memory and can be told to
// refuse jobs, lose them with a reason, or leave them waiting in a stopped queue.
#include "engine/printerport.h"

#include <QList>
#include <condition_variable>
#include <mutex>

namespace colvane::testing {

class FakePrinter : public PrinterPort
{
public:
    enum class Mode { Print, Queue, Fail, RefuseStart };

    explicit FakePrinter(QString name = QStringLiteral("Fake Printer")) : m_name(std::move(name)) {}

    void setMode(Mode mode, QString reason = {})
    {
        m_mode = mode;
        m_reason = std::move(reason);
    }

    QString deviceName() const override { return m_name; }
    Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest& request) override;

    QList<PrintJobRequest> requests; // every started job
    QList<PageDescription> printed;  // pages of jobs that reached the printer
    int abandonedJobs = 0;
    // Waits until the jobs were handed `pages` pages in all (from any thread).
    void waitForPagesAdded(int pages);

private:
    friend class FakeJob;
    QString m_name;
    Mode m_mode = Mode::Print;
    QString m_reason;
    std::mutex m_addedMutex;
    std::condition_variable m_added;
    int m_pagesAdded = 0;
};

} // namespace colvane::testing
