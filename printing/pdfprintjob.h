// SPDX-License-Identifier: MIT
#pragma once
// What the PDF-file and CUPS jobs share: pages go into a PdfJobWriter, and finish() ends the
// document (a job without pages, or one whose PDF could not be made, fails with the reason)
// before handing the finished file to the printer's own delivery.
#include "engine/printerport.h"
#include "printing/pdfjobwriter.h"

#include <memory>

namespace colvane {

// What a job's PDF says it is: titled with jobDocumentName(), created by Colvane at the
// request's time (the clock's when it has none), with the request's document options (the
// files to attach read now). Fails when a file to attach cannot be read, with the reason.
Result<PdfDocumentInfo> pdfDocumentInfo(const PrintJobRequest& request);

class PdfPrintJob : public PrintJob
{
public:
    explicit PdfPrintJob(std::unique_ptr<PdfJobWriter> writer) : m_writer(std::move(writer)) {}

    bool addPage(const PageDescription& page) override;
    bool addPageFile(const QString& pageFile, const LostPage& lost, int reportPages = 0) override;
    void settlePages() override;
    PrintJobResult finish() final;
    void abandon() override { m_writer.reset(); }

protected:
    // The printer's sentence for a PDF that could not be made, from the system's reason.
    virtual QString preparationFailure(const QString& reason) const = 0;
    // Takes the finished PDF where it belongs; sets the outcome (Failed on entry) and reason.
    virtual void deliver(PdfJobWriter& writer, PrintJobResult& result) = 0;

private:
    std::unique_ptr<PdfJobWriter> m_writer;
};

} // namespace colvane
