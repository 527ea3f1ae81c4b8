// SPDX-License-Identifier: MIT
#include "printing/pdfprintjob.h"

#include "platform/clock.h"
#include "printing/printers.h"

namespace colvane {

PdfDocumentInfo pdfDocumentInfo(const PrintJobRequest& request)
{
    PdfDocumentInfo info;
    info.title = jobDocumentName(request);
    info.creationTime = request.creationTime.isValid() ? request.creationTime : localNow();
    return info;
}

bool PdfPrintJob::addPage(const PageDescription& page)
{
    return m_writer && m_writer->addPage(page);
}

bool PdfPrintJob::addPageFile(const QString& pageFile, const LostPage& lost)
{
    return m_writer && m_writer->addPageFile(pageFile, lost);
}

void PdfPrintJob::settlePages()
{
    if (m_writer)
        m_writer->settlePages();
}

PrintJobResult PdfPrintJob::finish()
{
    PrintJobResult result;
    result.outcome = PrintJobResult::Outcome::Failed;
    if (!m_writer) {
        result.reason = QStringLiteral("The print job was already finished.");
        return result;
    }
    const std::unique_ptr<PdfJobWriter> writer = std::move(m_writer);
    result.pages = writer->pageCount();
    if (writer->pageCount() == 0 && writer->error().isEmpty()) {
        result.reason = QStringLiteral("The report has no pages to print.");
        return result; // the writer drops its file
    }
    if (const Status done = writer->finishDocument(); !done) {
        result.reason = preparationFailure(done.message);
        return result;
    }
    deliver(*writer, result);
    return result;
}

} // namespace colvane
