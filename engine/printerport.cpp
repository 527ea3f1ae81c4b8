// SPDX-License-Identifier: MIT
#include "engine/printerport.h"

namespace colvane {

bool PrintJob::addPageFile(const QString& pageFile, const LostPage& lost, int reportPages)
{
    Result<PageDescription> page =
        reportPages > 0 ? readPageForDrawing(pageFile, reportPages) : readPageFile(pageFile);
    if (!page) {
        lost(page.error());
        // An unreadable page does not end the job: true lets the caller go on with the next page,
        // and only `lost` tells that this one is missing.
        return true;
    }
    return addPage(page.value());
}

namespace {
std::shared_ptr<PrinterPort> g_current;
PrintChoices g_confirmed;
DocumentOptions g_document; // set and read on the library's thread, as the printer is
std::shared_ptr<PrinterPort> (*g_factory)() = nullptr;

// Used only when no printer module is linked: every job fails with a clear reason.
class NoPrinter : public PrinterPort
{
public:
    QString deviceName() const override { return QStringLiteral("(no printer)"); }
    Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest&) override
    {
        return Result<std::unique_ptr<PrintJob>>::failure(
            QStringLiteral("No printer is installed on this machine."));
    }
};
} // namespace

std::shared_ptr<PrinterPort> currentPrinterShared()
{
    if (!g_current)
        g_current = g_factory ? g_factory() : nullptr;
    if (!g_current)
        g_current = std::make_shared<NoPrinter>();
    return g_current;
}

// The reference holds no ownership: it stays valid only while the printer is current or someone
// else shares it. Use currentPrinterShared() to keep a printer across a new selection.
PrinterPort& currentPrinter()
{
    return *currentPrinterShared();
}

void setCurrentPrinter(std::shared_ptr<PrinterPort> printer, PrintChoices confirmed)
{
    g_current = std::move(printer);
    // Replaced together with the printer, so choices confirmed for the previous one never carry
    // over; omitting the argument clears them.
    g_confirmed = std::move(confirmed);
}

DocumentOptions documentOptions()
{
    return g_document;
}

void setDocumentOptions(const DocumentOptions& options)
{
    g_document = options;
}

PrintChoices confirmedChoices()
{
    return g_confirmed;
}

void setDefaultPrinterFactory(std::shared_ptr<PrinterPort> (*factory)())
{
    // Has no effect on a current printer that already exists.
    g_factory = factory;
}

} // namespace colvane
