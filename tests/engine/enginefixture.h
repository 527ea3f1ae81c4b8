// SPDX-License-Identifier: MIT
#pragma once
// A report run on the built-in form with its five page texts bound, pages read back from the
// queue, and a fake printer that records what reaches it.
#include "engine/pagefile.h"
#include "engine/pagestore.h"
#include "engine/printerport.h"
#include "engine/reportengine.h"
#include "platform/pagequeue.h"

#include <QFile>
#include <QTest>

namespace colvane::test {

inline FormDef builtInForm()
{
    Result<FormDef> form = loadReportForm();
    if (!form)
        qFatal("%s", qPrintable(form.error()));
    return form.value();
}

struct EngineRun
{
    PageQueue queue;
    PageStore store;
    ReportEngine engine{builtInForm()};
    QString pageHeaderText, leftText, rightText, headText, footText;

    EngineRun()
    {
        engine.bindVariable(2, &pageHeaderText);
        engine.bindVariable(22, &leftText);
        engine.bindVariable(23, &rightText);
        engine.bindVariable(24, &headText);
        engine.bindVariable(25, &footText);
    }

    bool open() { return bool(engine.open(&queue, &store)); }
    // Opens the run with one column shown: column 1 at 1 mm, headed "No".
    bool openWithOneColumn()
    {
        if (!open())
            return false;
        place(1, 1, QStringLiteral("No"));
        return true;
    }

    // Prints `count` detail lines as they stand; false at the first the engine refuses.
    bool printDetails(int count)
    {
        for (int i = 0; i < count; ++i)
            if (!engine.printDetail())
                return false;
        return true;
    }
    // Prints `count` detail lines and ends the page, so that every page is in the queue.
    bool printPages(int count) { return printDetails(count) && engine.endPage(); }

    QList<PageDescription> pages() const
    {
        QList<PageDescription> out;
        for (const QString& path : queue.pageFiles()) {
            Result<PageDescription> page = readPageFile(path);
            if (!page)
                qWarning("%s", qPrintable(page.error()));
            else
                out.append(page.value());
        }
        return out;
    }

    // Places column c at xMm and shows it, as the builder's ".XPos" does.
    void place(int column, int xMm, const QString& heading)
    {
        engine.setX(column + 12, xMm);
        engine.setX(column + 2, xMm);
        engine.setHidden(column + 12, false);
        engine.setHidden(column + 2, false);
        engine.setText(column + 2, heading);
    }
};

inline QStringList textsOf(const PageDescription& page)
{
    QStringList out;
    for (const PageText& t : page.texts)
        out << t.text;
    return out;
}

// Records every page added; can refuse to start, or fail.
class FakePrinter : public PrinterPort
{
public:
    struct Log
    {
        QList<PageDescription> pages; // pages of the finished job
        QList<int> pageFileCounts;    // the report's page count given with each page file
        QString documentName;
        int jobsStarted = 0, finished = 0, abandoned = 0;
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    QString refuseWith;

    QString deviceName() const override { return QStringLiteral("Fake"); }
    Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest& request) override
    {
        if (!refuseWith.isEmpty())
            return Result<std::unique_ptr<PrintJob>>::failure(refuseWith);
        ++log->jobsStarted;
        log->documentName = request.documentName;
        return std::unique_ptr<PrintJob>(std::make_unique<Job>(log));
    }

private:
    class Job : public PrintJob
    {
    public:
        explicit Job(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
        bool addPage(const PageDescription& page) override
        {
            m_pending.append(page);
            return true;
        }
        bool addPageFile(const QString& pageFile, const LostPage& lost,
                         int reportPages = 0) override
        {
            m_log->pageFileCounts.append(reportPages);
            return PrintJob::addPageFile(pageFile, lost, reportPages);
        }
        PrintJobResult finish() override
        {
            ++m_log->finished;
            m_log->pages = m_pending;
            PrintJobResult r;
            r.pages = int(m_pending.size());
            return r;
        }
        void abandon() override
        {
            ++m_log->abandoned;
            m_pending.clear();
        }

    private:
        std::shared_ptr<Log> m_log;
        QList<PageDescription> m_pending;
    };
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace colvane::test
