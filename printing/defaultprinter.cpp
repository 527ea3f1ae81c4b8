// SPDX-License-Identifier: MIT
#include "printing/printers.h"

namespace colvane {

namespace {
// The default printer of a machine whose scheduler did not answer when it was asked for it:
// each job asks again, and fails with the reason while the scheduler stays silent.
class UnansweredDefaultPrinter : public PrinterPort
{
public:
    explicit UnansweredDefaultPrinter(QString why) : m_why(std::move(why)) {}
    QString deviceName() const override
    {
        return m_found ? m_found->deviceName() : QStringLiteral("the default printer");
    }
    Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest& request) override
    {
        if (!m_found) {
            const QString destination = defaultCupsDestination(&m_why);
            if (!destination.isEmpty())
                m_found = makeCupsPrinter(destination);
        }
        if (m_found)
            return m_found->startJob(request);
        return Result<std::unique_ptr<PrintJob>>::failure(
            m_why.isEmpty() ? QStringLiteral("The print scheduler has no default printer.")
                            : m_why);
    }
    bool reversesPages() const override { return m_found && m_found->reversesPages(); }

private:
    QString m_why;
    std::shared_ptr<PrinterPort> m_found;
};
} // namespace

// The scheduler's default destination; a machine without one (no scheduler, no queue, or
// queues but none marked default) prints into PDF files named by the program, rather than on
// a queue the user never chose.
QString jobDocumentName(const PrintJobRequest& request)
{
    const QString document = request.documentName.trimmed();
    return document.isEmpty() ? request.procedureName.trimmed() : document;
}

std::shared_ptr<PrinterPort> makeDefaultPrinter()
{
    QString why;
    const QString destination = defaultCupsDestination(&why);
    if (!destination.isEmpty())
        return makeCupsPrinter(destination);
    if (!why.isEmpty())
        return std::make_shared<UnansweredDefaultPrinter>(why);
    return makePdfFilePrinter();
}

void installDefaultPrinterFactory()
{
    setDefaultPrinterFactory(&makeDefaultPrinter);
}

} // namespace colvane
