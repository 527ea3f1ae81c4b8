// SPDX-License-Identifier: MIT
#pragma once
// Printers as the builder sees them. The current printer is process-wide: a confirmed printer
// selection replaces it, and every later run prints there. Implementations live in
// printing/ (CUPS destinations, the PDF-file printer); tests use fakes.
#include "engine/pagefile.h"
#include "platform/options.h"
#include "platform/printchoices.h"
#include "platform/status.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace colvane {

struct PrintJobResult
{
    enum class Outcome {
        Printed,   // every page reached the printer (or the PDF file is complete)
        Queued,    // accepted, but the queue is stopped: the job waits there
        Failed,    // refused or lost; `reason` says why
        Abandoned, // cancelled by the user before it was sent; nothing reached the printer
    };
    Outcome outcome = Outcome::Printed;
    int pages = 0;
    QString reason;
};

class PrintJob
{
public:
    virtual ~PrintJob() = default;
    // Adds one page. False when the job can no longer go on (see finish() for why).
    virtual bool addPage(const PageDescription& page) = 0;
    // What a job says of a page file it could not read: the reader's reason.
    using LostPage = std::function<void(const QString& reason)>;
    // Adds the page stored in `pageFile`. A job may read it later and on a thread of its own,
    // keeping the order of its pages; a page that cannot be read is not added, and `lost` gets
    // the reason (on any thread) before settlePages() returns. `reportPages`, when above 0, is
    // the report's page count: the page's page-count pictures are resolved for it as the page
    // is read (resolvePageCounts); 0 adds the page as it is stored. The default reads it now
    // and adds it with addPage(). False as for addPage().
    virtual bool addPageFile(const QString& pageFile, const LostPage& lost, int reportPages = 0);
    // Returns once every page file handed over has been read or reported lost.
    virtual void settlePages() {}
    // Sends the job; nothing reaches the printer before this.
    virtual PrintJobResult finish() = 0;
    // Drops everything added so far; nothing reaches the printer.
    virtual void abandon() = 0;
    // Drops everything added so far because the job cannot be printed whole: `reason` says
    // why (the pages that were lost and their cause). Nothing reaches the printer.
    virtual void fail(const QString& reason)
    {
        (void)reason;
        abandon();
    }
    // Called from another thread while finish() waits for the printer: finish() stops
    // waiting and fails with the reason. Printers that never wait need nothing.
    virtual void interrupt() {}
};

// What every PDF of the process says of itself (DocumentOptions, platform/options.h).
DocumentOptions documentOptions();
void setDocumentOptions(const DocumentOptions& options);

struct PrintJobRequest
{
    QString documentName;   // the report engine passes an empty name
    QString procedureName;  // the run's procedure name: a PDF file picked by the program is named
                            // after it
    PrintChoices choices;   // what the user chose for this job; unset fields: the printer's own
    QDateTime creationTime; // the run's date and time, which a PDF states; invalid: the clock's
    DocumentOptions document = documentOptions(); // what a PDF of the job says of itself
};

class PrinterPort
{
public:
    virtual ~PrinterPort() = default;
    // The device name shown to the user ("Report printed on:<name>"): a CUPS destination's
    // name, or the PDF file's path.
    virtual QString deviceName() const = 0;
    // Starts a job, after checking that the printer still exists and can do what the
    // request's choices ask; a choice it cannot honour fails the start with the reason.
    virtual Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest& request) = 0;
    // True when the printer itself puts the pages last first for PrintChoices::reverse
    // (a CUPS queue's output order); otherwise the flush hands the pages over last first.
    virtual bool reversesPages() const { return false; }
    // A job the report refused before starting it, as nothing of what `request` asks for
    // exists (pages not in the report): `reason` says why. Printers that report their jobs
    // report it as a failed one.
    virtual void refuseJob(const PrintJobRequest& request, const QString& reason)
    {
        (void)request;
        (void)reason;
    }
};

// The process-wide current printer; never null once set. Until something sets one, a
// factory installed by printing/ (the system default) is used.
PrinterPort& currentPrinter();
std::shared_ptr<PrinterPort> currentPrinterShared();
// Makes `printer` current with the choices the user confirmed for it (a printer selection);
// jobs without choices of their own (a flush after a preview without a dialog) use them.
void setCurrentPrinter(std::shared_ptr<PrinterPort> printer, PrintChoices confirmed = {});
// The choices last confirmed for the current printer in this run; none for a printer that
// nobody chose.
PrintChoices confirmedChoices();
// How the default printer is made the first time currentPrinter() is asked for one.
void setDefaultPrinterFactory(std::shared_ptr<PrinterPort> (*factory)());

} // namespace colvane
