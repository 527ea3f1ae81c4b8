// SPDX-License-Identifier: MIT
#pragma once
// A PrinterPort that passes everything to the printer it wraps and reports the result of
// every print job as a "print-job" event. The wrapped printer is made on first use by
// `makePrinter`, so a script that never prints never looks for a printer.
#include "engine/printerport.h"

#include <QJsonObject>
#include <functional>

namespace colvane {

using EventSink = std::function<void(const QJsonObject&)>;

class RecordingPrinter : public PrinterPort
{
public:
    RecordingPrinter(std::function<std::shared_ptr<PrinterPort>()> makePrinter, EventSink sink);

    QString deviceName() const override;
    Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest& request) override;
    void refuseJob(const PrintJobRequest& request, const QString& reason) override;
    bool reversesPages() const override;

private:
    std::shared_ptr<PrinterPort> inner() const;

    std::function<std::shared_ptr<PrinterPort>()> m_makePrinter;
    mutable std::shared_ptr<PrinterPort> m_inner;
    EventSink m_sink;
};

// The event of one finished job: printer, pages, ok and, when not printed, the reason.
// The job's choices that are set appear as "copies", "collate", "sides" (IPP keyword),
// "pageRange" ("2-3"), "reverse", "color" and "paperSource".
QJsonObject printJobEvent(const QString& printer, int pages, const PrintJobResult& result,
                          const PrintChoices& choices = {});

} // namespace colvane
