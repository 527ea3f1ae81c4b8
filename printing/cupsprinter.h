// SPDX-License-Identifier: MIT
#pragma once
// A CUPS destination as a printer. A job is drawn into a private temporary PDF, which
// finish() submits as one CUPS job (application/pdf); the scheduler's answer decides the
// outcome: refused -> Failed with its reason, accepted by a stopped queue or held ->
// Queued, otherwise Printed. The temporary PDF is gone when the job object is.
#include "engine/printerport.h"

#include <QString>

namespace colvane {

class CupsPrinter : public PrinterPort
{
public:
    // `destination` is a queue name, or "name/instance".
    explicit CupsPrinter(QString destination) : m_destination(std::move(destination)) {}

    QString deviceName() const override { return m_destination; }
    // Fails when the scheduler cannot be reached or no longer knows the destination.
    // The request's choices become IPP job options over the destination's own (its
    // instance's lpoptions and defaults); a choice the destination does not support fails
    // the start with the reason. PrintChoices::reverse is sent as outputorder=reverse.
    Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest& request) override;
    bool reversesPages() const override { return true; }

private:
    QString m_destination;
};

// The job's name in the queue: the document name, else the procedure name, else "Report".
QString cupsJobTitle(const PrintJobRequest& request);

} // namespace colvane
