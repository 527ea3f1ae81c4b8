#include "printing/cupsprinter.h"

#include "printing/cupsconnection.h"
#include "printing/pdfjobwriter.h"
#include "printing/printers.h"

#include <QDir>
#include <QFile>

namespace colvane {

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;

struct DestinationName
{
    QByteArray name;
    QByteArray instance; // empty: the queue itself
};

DestinationName splitDestination(const QString& destination)
{
    const qsizetype slash = destination.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {destination.toUtf8(), {}};
    return {destination.left(slash).toUtf8(), destination.mid(slash + 1).toUtf8()};
}

QString noLongerExists(const QString& destination)
{
    return QStringLiteral("The printer %1 no longer exists.").arg(destination);
}

enum class Presence { Present, Gone, Unknown };

// Whether the scheduler still knows the destination; Unknown with `why` when it did not say.
Presence destinationPresence(http_t* http, const QString& destination, QString* why = nullptr)
{
    const DestinationName name = splitDestination(destination);
    cups_dest_t* dest = cupsGetNamedDest(
        http, name.name.constData(), name.instance.isEmpty() ? nullptr : name.instance.constData());
    if (dest) {
        cupsFreeDests(1, dest);
        return Presence::Present;
    }
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        if (why)
            *why = QString::fromUtf8(cupsLastErrorString());
        return Presence::Unknown;
    }
    return Presence::Gone;
}

// Why the scheduler refused a request about the destination; libcups reports a vanished
// queue in several ways, so its presence is asked once more.
QString refusalReason(http_t* http, const QString& destination)
{
    const QString why = QString::fromUtf8(cupsLastErrorString());
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ||
        destinationPresence(http, destination) == Presence::Gone)
        return noLongerExists(destination);
    return why.isEmpty() ? QStringLiteral("The printer %1 refused the job.").arg(destination) : why;
}

// The scheduler's view of a job just accepted and of its printer.
struct AcceptedJobState
{
    int printerState = 0; // IPP printer-state: 3 idle, 4 processing, 5 stopped
    int jobState = 0;     // IPP job-state: 3 pending, 4 held, 5 processing, 6 stopped, 7..9 ended
};

int intAttribute(ipp_t* response, const char* name)
{
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ENUM);
    return attribute ? ippGetInteger(attribute, 0) : 0;
}

AcceptedJobState queryState(http_t* http, const DestinationName& destination, int jobId)
{
    AcceptedJobState state;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", destination.name.constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state");
    if (ipp_t* response = cupsDoRequest(http, request, "/")) {
        state.printerState = intAttribute(response, "printer-state");
        ippDelete(response);
    }

    request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-state");
    if (ipp_t* response = cupsDoRequest(http, request, "/")) {
        state.jobState = intAttribute(response, "job-state");
        ippDelete(response);
    }
    return state;
}

// One CUPS job: owns the temporary PDF until it is submitted or dropped.
class CupsJob : public PrintJob
{
public:
    CupsJob(std::unique_ptr<PdfJobWriter> writer, QString destination, QString title)
        : m_writer(std::move(writer)), m_destination(std::move(destination)),
          m_title(std::move(title))
    {
    }

    bool addPage(const PageDescription& page) override
    {
        return m_writer && m_writer->addPage(page);
    }

    PrintJobResult finish() override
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
            return result;
        }
        if (const Status done = writer->finishDocument(); !done) {
            result.reason =
                QStringLiteral("The print job could not be prepared: %1.").arg(done.message);
            return result;
        }
        submit(writer->temporaryPath(), result);
        return result; // the writer removes the temporary PDF
    }

    void abandon() override { m_writer.reset(); }

private:
    void submit(const QString& pdfPath, PrintJobResult& result) const
    {
        CupsConnection connection;
        if (!connection.isOpen()) {
            result.reason = connection.error();
            return;
        }
        http_t* http = connection.http();
        const DestinationName destination = splitDestination(m_destination);
        const QByteArray title = m_title.toUtf8();
        const int jobId =
            cupsCreateJob(http, destination.name.constData(), title.constData(), 0, nullptr);
        if (jobId <= 0) {
            result.reason = refusalReason(http, m_destination);
            return;
        }
        QFile pdf(pdfPath);
        if (!pdf.open(QIODevice::ReadOnly)) {
            cupsCancelJob2(http, destination.name.constData(), jobId, 0);
            result.reason =
                QStringLiteral("The print job could not be read back: %1.").arg(pdf.errorString());
            return;
        }
        bool sent = cupsStartDocument(http, destination.name.constData(), jobId, title.constData(),
                                      CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
        QByteArray chunk;
        while (sent && !(chunk = pdf.read(ChunkBytes)).isEmpty())
            sent = cupsWriteRequestData(http, chunk.constData(), size_t(chunk.size())) ==
                   HTTP_STATUS_CONTINUE;
        if (sent && pdf.error() != QFileDevice::NoError)
            sent = false;
        const ipp_status_t finished = cupsFinishDocument(http, destination.name.constData());
        if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
            result.reason = refusalReason(http, m_destination);
            cupsCancelJob2(http, destination.name.constData(), jobId, 0);
            return;
        }

        const AcceptedJobState state = queryState(http, destination, jobId);
        if (state.jobState >= IPP_JSTATE_CANCELED) {
            result.reason = state.jobState == IPP_JSTATE_COMPLETED
                                ? QString()
                                : QStringLiteral("The printing system dropped the job on %1.")
                                      .arg(m_destination);
            result.outcome = state.jobState == IPP_JSTATE_COMPLETED
                                 ? PrintJobResult::Outcome::Printed
                                 : PrintJobResult::Outcome::Failed;
        } else if (state.printerState == IPP_PSTATE_STOPPED) {
            result.outcome = PrintJobResult::Outcome::Queued;
            result.reason = QStringLiteral("The printer %1 is stopped; the job waits in its queue.")
                                .arg(m_destination);
        } else if (state.jobState == IPP_JSTATE_HELD) {
            result.outcome = PrintJobResult::Outcome::Queued;
            result.reason =
                QStringLiteral("The job is held in the queue of %1.").arg(m_destination);
        } else {
            result.outcome = PrintJobResult::Outcome::Printed;
        }
    }

    std::unique_ptr<PdfJobWriter> m_writer;
    QString m_destination;
    QString m_title;
};

} // namespace

QString cupsJobTitle(const PrintJobRequest& request)
{
    const QString name = jobDocumentName(request);
    return name.isEmpty() ? QStringLiteral("Report") : name;
}

Result<std::unique_ptr<PrintJob>> CupsPrinter::startJob(const PrintJobRequest& request)
{
    using R = Result<std::unique_ptr<PrintJob>>;
    {
        CupsConnection connection;
        if (!connection.isOpen())
            return R::failure(connection.error());
        QString why;
        switch (destinationPresence(connection.http(), m_destination, &why)) {
        case Presence::Present:
            break;
        case Presence::Gone:
            return R::failure(noLongerExists(m_destination));
        case Presence::Unknown:
            return R::failure(
                QStringLiteral("The printer %1 cannot be reached: %2.").arg(m_destination, why));
        }
    }
    // The PDF and the queue entry carry the job's document name.
    Result<std::unique_ptr<PdfJobWriter>> writer =
        PdfJobWriter::create(QDir::tempPath(), jobDocumentName(request));
    if (!writer)
        return R::failure(
            QStringLiteral("The print job could not be prepared: %1.").arg(writer.error()));
    std::unique_ptr<PrintJob> job =
        std::make_unique<CupsJob>(std::move(writer.value()), m_destination, cupsJobTitle(request));
    return R(std::move(job));
}

std::shared_ptr<PrinterPort> makeCupsPrinter(const QString& destination)
{
    return std::make_shared<CupsPrinter>(destination);
}

QStringList cupsDestinations()
{
    CupsConnection connection;
    if (!connection.isOpen())
        return {};
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(connection.http(), &dests);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        if (dests[i].instance)
            name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        names.append(name);
    }
    cupsFreeDests(count, dests);
    return names;
}

QString defaultCupsDestination()
{
    CupsConnection connection;
    if (!connection.isOpen())
        return {};
    cups_dest_t* dest = cupsGetNamedDest(connection.http(), nullptr, nullptr);
    if (!dest)
        return {};
    QString name = QString::fromUtf8(dest->name);
    if (dest->instance)
        name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
    cupsFreeDests(1, dest);
    return name;
}

} // namespace colvane
