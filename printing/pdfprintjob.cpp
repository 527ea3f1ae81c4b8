// SPDX-License-Identifier: MIT
#include "printing/pdfprintjob.h"

#include "platform/boundedread.h"
#include "platform/clock.h"
#include "printing/printers.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace colvane {

namespace {

// The largest file a PDF carries.
constexpr qint64 MaxAttachmentBytes = 256 * 1024 * 1024;

Result<QByteArray> readAttachment(const QString& path)
{
    // Opening and reading share one way out: bytes stays empty when either of them fails, and the
    // one branch below turns that into a failure with file.reason().
    RegularFile file;
    std::optional<QByteArray> bytes;
    if (file.open(path, MaxAttachmentBytes))
        bytes = file.readAll();
    if (!bytes)
        return Result<QByteArray>::failure(
            QStringLiteral("the file %1 to attach cannot be read: %2").arg(path, file.reason()));
    return std::move(*bytes);
}

// The MIME type of an attached file, from its name.
QByteArray mimeTypeOf(const QString& name)
{
    // Only the part after the last dot counts, in lower case: "order.v2.XML" gives "xml". A name
    // without a dot gives an empty suffix and ends at application/octet-stream.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("xml"))
        return "text/xml";
    if (suffix == QLatin1String("json"))
        return "application/json";
    if (suffix == QLatin1String("csv"))
        return "text/csv";
    if (suffix == QLatin1String("txt"))
        return "text/plain";
    if (suffix == QLatin1String("pdf"))
        return "application/pdf";
    return "application/octet-stream";
}

// The language the document is in: the option's, else the process locale's ("de-DE"), "en"
// where the locale names none.
QString documentLanguage(const QString& option)
{
    if (!option.trimmed().isEmpty())
        return option.trimmed();
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QStringLiteral("en");
    return locale.bcp47Name();
}

} // namespace

Result<PdfDocumentInfo> pdfDocumentInfo(const PrintJobRequest& request)
{
    PdfDocumentInfo info;
    info.title = jobDocumentName(request);
    info.creationTime = request.creationTime.isValid() ? request.creationTime : localNow();
    const DocumentOptions& d = request.document;
    info.author = d.author;
    info.subject = d.subject;
    info.keywords = d.keywords;
    info.language = documentLanguage(d.language);
    info.tagged = d.tagged;
    info.archival = d.archival;
    info.headingPage = request.choices.pages.firstPage();
    for (const QString& path : d.attachments) {
        Result<QByteArray> bytes = readAttachment(path);
        // The first attachment that cannot be read ends the whole call, so the caller gets no
        // description with some attachments left out.
        if (!bytes)
            return Result<PdfDocumentInfo>::failure(bytes.error());
        PdfAttachment a;
        a.name = QFileInfo(path).fileName();
        a.data = std::move(bytes.value());
        a.modified = QFileInfo(path).lastModified();
        // The file's own time is replaced by the creation time here, since otherwise touching an
        // attached file would change the PDF of an otherwise equal request.
        if (request.creationTime.isValid() || clockIsFixed()) // reproducible: no outside clock
            a.modified = info.creationTime;
        a.mimeType = mimeTypeOf(path);
        a.alternative = a.mimeType == "text/xml";
        info.attachments.append(std::move(a));
    }
    return info;
}

bool PdfPrintJob::addPage(const PageDescription& page)
{
    // m_writer is null once finish() or abandon() has run, so a late page is answered with false.
    return m_writer && m_writer->addPage(page);
}

bool PdfPrintJob::addPageFile(const QString& pageFile, const LostPage& lost, int reportPages)
{
    return m_writer && m_writer->addPageFile(pageFile, lost, reportPages);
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
    // Moving the writer out ends the job: a second finish() takes the branch above, and later
    // pages are refused. The local owns the writer from here, so each return below destroys it.
    const std::unique_ptr<PdfJobWriter> writer = std::move(m_writer);
    result.pages = writer->pageCount();
    // A job with no pages but with a writer error passes this test and goes on to
    // finishDocument(), so that its failure can be reported rather than a report without pages.
    if (writer->pageCount() == 0 && writer->error().isEmpty()) {
        result.reason = QStringLiteral("The report has no pages to print.");
        return result; // the writer drops its file
    }
    if (const Status done = writer->finishDocument(); !done) {
        result.reason = preparationFailure(done.message);
        return result;
    }
    // The outcome is still Failed here and the page count is set, so deliver() has to set the
    // outcome itself to report success. The writer lives until this function returns.
    deliver(*writer, result);
    return result;
}

} // namespace colvane
