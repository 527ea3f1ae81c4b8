// SPDX-License-Identifier: MIT
#include "printing/cupsprinter.h"

#include "printing/cupsconnection.h"
#include "printing/pdfjobwriter.h"
#include "printing/pdfprintjob.h"
#include "printing/printers.h"

#include <QDir>
#include <QFile>
#include <atomic>

namespace colvane {

namespace {

// Sends a report as a PDF to a CUPS queue, and lists the queues and the default one. Starting a
// job first looks the destination up and checks the user's choices, and only then creates the
// temporary PDF; delivering it creates the job, streams the file in chunks and asks the scheduler
// what became of it. The scheduler work runs inside callScheduler, on a thread that may outlive
// its caller, so the lambdas capture copies and hand back values. Failure texts come partly from
// cupsLastError, which later libcups requests on the same thread replace, so the order of those
// calls matters.
constexpr qint64 ChunkBytes = 64 * 1024;

struct DestinationName
{
    // Both parts are kept as UTF-8 bytes, ready to be passed to libcups as C strings.
    QByteArray name;
    QByteArray instance; // empty: the queue itself
};

// Splits at the first slash: "office/draft" gives the queue "office" with the instance "draft",
// while "office" alone gives an empty instance. cupsDestinations and defaultCupsDestination join
// names the same way, so what they return can be taken apart here.
DestinationName splitDestination(const QString& destination)
{
    const qsizetype slash = destination.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {destination.toUtf8(), {}};
    return {destination.left(slash).toUtf8(), destination.mid(slash + 1).toUtf8()};
}

// `text` as a sentence: with a full stop at its end.
QString sentence(QString text)
{
    // Scheduler texts may or may not end in a full stop; adding one only when it is missing avoids
    // a doubled stop.
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

QString noLongerExists(const QString& destination)
{
    return QStringLiteral("The printer %1 no longer exists.").arg(destination);
}

// A destination as libcups gives it, freed with the object.
class Destination
{
public:
    Destination() = default;
    explicit Destination(cups_dest_t* dest) : m_dest(dest) {}
    ~Destination()
    {
        if (m_dest)
            cupsFreeDests(1, m_dest);
    }
    // Not copyable, because two owners of one pointer would free it twice.
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    cups_dest_t* get() const { return m_dest; }
    explicit operator bool() const { return m_dest != nullptr; }

private:
    cups_dest_t* m_dest = nullptr;
};

// Gone means the scheduler's list lacked the name, Unknown that the list could not be had. They
// are kept apart so that a scheduler in trouble is not reported as a deleted printer.
enum class Presence { Present, Gone, Unknown };

// Looks the destination up with its options (its instance's and its own defaults, from the
// client's lpoptions); Unknown with `why` when the scheduler did not say.
Presence lookUpDestination(const CupsConnection& connection, const QString& destination,
                           std::unique_ptr<Destination>* found = nullptr, QString* why = nullptr)
{
    const DestinationName name = splitDestination(destination);
    // From the list on this connection: libcups's lookup of one name falls back, when the
    // scheduler does not answer, to a search on a connection of its own that no timeout of
    // ours bounds.
    cups_dest_t* all = nullptr;
    const int count = cupsGetDests2(connection.http(), &all);
    cups_dest_t* dest = nullptr;
    // A null instance asks for the queue itself. The match points into the list `all`, which is
    // freed just below, so it is copied into a list of its own that starts out empty.
    if (cups_dest_t* listed =
            cupsGetDest(name.name.constData(),
                        name.instance.isEmpty() ? nullptr : name.instance.constData(), count, all))
        cupsCopyDest(listed, 0, &dest);
    cupsFreeDests(count, all);
    // The copy is a one-element list, hence the count of 1 when it is freed. With `found` its
    // ownership passes to the caller; without it the caller only wanted to know whether the
    // destination is there.
    if (dest) {
        if (found)
            *found = std::make_unique<Destination>(dest);
        else
            cupsFreeDests(1, dest);
        return Presence::Present;
    }
    // A name that was not found proves nothing by itself, since a failed request also yields no
    // match. Only when no wait gave up and the last status is neither of these two errors does the
    // absence count as Gone.
    const QString stalled = connection.stallReason();
    const ipp_status_t status = cupsLastError();
    if (!stalled.isEmpty() || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
        status == IPP_STATUS_ERROR_INTERNAL) {
        if (why)
            *why = stalled.isEmpty() ? QString::fromUtf8(cupsLastErrorString()) : stalled;
        return Presence::Unknown;
    }
    return Presence::Gone;
}

// Why the scheduler refused or dropped a request about the destination. A stalled wait says
// so; a scheduler that went away meanwhile is told from a queue that went away.
QString refusalReason(const CupsConnection& connection, const QString& destination)
{
    // A wait that gave up explains the failure by itself, and asking the scheduler again would
    // only add another wait.
    if (const QString stalled = connection.stallReason(); !stalled.isEmpty())
        return stalled;
    // Status and text are both saved before the second connection is opened, because the requests
    // made on it replace the last error of this thread.
    const ipp_status_t status = cupsLastError();
    const QString why = QString::fromUtf8(cupsLastErrorString());
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return noLongerExists(destination);
    // The question goes over a fresh connection, since the one that failed may be unusable. It
    // watches the same flag, so an abandoned call does not get stuck here either.
    const CupsConnection again(connection.interruptFlag());
    if (!again.isOpen())
        return QStringLiteral("The print scheduler stopped during the job. %1").arg(again.error());
    QString unknown;
    // No destination is taken from the lookup, only its verdict; a null `found` makes it free its
    // copy.
    switch (lookUpDestination(again, destination, nullptr, &unknown)) {
    case Presence::Gone:
        return noLongerExists(destination);
    case Presence::Unknown:
        return sentence(
            QStringLiteral("The printer %1 cannot be reached: %2").arg(destination, unknown));
    case Presence::Present:
        break;
    }
    // Reached when scheduler and queue are both still there, so the refusal concerned the request
    // itself and the text saved earlier is the best explanation.
    return why.isEmpty() ? QStringLiteral("The printer %1 refused the job.").arg(destination) : why;
}

using JobOptions = QList<std::pair<QByteArray, QByteArray>>;

// Options libcups reports with a destination that describe the printer, not a job.
bool describesThePrinter(const QByteArray& name)
{
    return name.startsWith("printer-") || name.startsWith("marker-") || name == "device-uri" ||
           name == "auth-info-required";
}

// Replaces the value in place or appends a new pair, so a user's choice takes over the
// destination's default instead of standing beside it.
void setOption(JobOptions& options, const QByteArray& name, const QByteArray& value)
{
    for (auto& option : options)
        if (option.first == name) {
            option.second = value;
            return;
        }
    options.append({name, value});
}

void removeOption(JobOptions& options, const QByteArray& name)
{
    options.removeIf([&](const auto& option) { return option.first == name; });
}

// A choice the user made, as the IPP job option that carries it, and how the reason names it.
struct ChosenOption
{
    QByteArray name;
    QByteArray value;
    QString what; // "two-sided printing (sides=two-sided-long-edge)"
};

// Lists only what the user actually chose. Zero or negative copies, an unset optional, a Default
// value or an empty string adds nothing, and the destination's own option then stays in force.
QList<ChosenOption> chosenOptions(const PrintChoices& choices)
{
    QList<ChosenOption> chosen;
    // Builds the text used in a refusal along with the option: two copies become the option
    // copies=2, described as "2 copies (copies=2)".
    const auto add = [&](const char* name, QByteArray value, const QString& what) {
        chosen.append({QByteArray(name), value,
                       QStringLiteral("%1 (%2=%3)")
                           .arg(what, QLatin1String(name), QString::fromUtf8(value))});
    };
    if (choices.copies > 0)
        add("copies", QByteArray::number(choices.copies),
            QStringLiteral("%1 copies").arg(choices.copies));
    // The optional has three states: unset leaves collation to the destination, while false is a
    // choice of its own and asks for uncollated copies.
    if (choices.collate)
        add("multiple-document-handling",
            *choices.collate ? "separate-documents-collated-copies"
                             : "separate-documents-uncollated-copies",
            *choices.collate ? QStringLiteral("collated copies")
                             : QStringLiteral("uncollated copies"));
    switch (choices.sides) {
    case PrintChoices::Sides::Default:
        break;
    case PrintChoices::Sides::OneSided:
        add("sides", "one-sided", QStringLiteral("one-sided printing"));
        break;
    case PrintChoices::Sides::TwoSidedLongEdge:
        add("sides", "two-sided-long-edge", QStringLiteral("two-sided printing"));
        break;
    case PrintChoices::Sides::TwoSidedShortEdge:
        add("sides", "two-sided-short-edge", QStringLiteral("two-sided printing"));
        break;
    }
    switch (choices.color) {
    case PrintChoices::ColorMode::Default:
        break;
    case PrintChoices::ColorMode::Color:
        add("print-color-mode", "color", QStringLiteral("colour"));
        break;
    case PrintChoices::ColorMode::Monochrome:
        add("print-color-mode", "monochrome", QStringLiteral("black and white"));
        break;
    }
    if (!choices.paperSource.isEmpty())
        add("media-source", choices.paperSource.toUtf8(), QStringLiteral("the paper source"));
    if (!choices.media.isEmpty())
        add("media", choices.media.toUtf8(), QStringLiteral("the report's paper"));
    // IPP numbers the orientations: 3 is portrait and 4 is landscape. As with collation, an unset
    // optional sends nothing.
    if (choices.landscape)
        add("orientation-requested", *choices.landscape ? "4" : "3",
            *choices.landscape ? QStringLiteral("landscape pages")
                               : QStringLiteral("portrait pages"));
    return chosen;
}

// The job's options: the destination's own, then each choice the user made over them.
// Fails, naming the choice, when the destination does not support one.
Result<JobOptions> jobOptions(const CupsConnection& connection, const Destination& dest,
                              const QString& destination, const PrintChoices& choices)
{
    JobOptions options;
    // Starts from the destination's defaults without the entries that describe the printer. Names
    // and values are copied into byte arrays, so the result stays valid after the destination is
    // freed.
    for (int i = 0; i < dest.get()->num_options; ++i) {
        const QByteArray name = dest.get()->options[i].name;
        if (!describesThePrinter(name))
            options.append({name, QByteArray(dest.get()->options[i].value)});
    }
    const QList<ChosenOption> chosen = chosenOptions(choices);
    // The printer's capabilities are fetched only when there is a choice to check, which spares a
    // request for a job with plain defaults.
    if (!chosen.isEmpty()) {
        cups_dinfo_t* info = cupsCopyDestInfo(connection.http(), dest.get());
        if (!info) {
            // A wait that gave up has its own reason; otherwise libcups's last error text explains
            // the missing capabilities.
            const QString stalled = connection.stallReason();
            return Result<JobOptions>::failure(
                stalled.isEmpty()
                    ? QStringLiteral("The printer %1 did not say what it can print: %2.")
                          .arg(destination, QString::fromUtf8(cupsLastErrorString()))
                    : stalled);
        }
        QString unsupported;
        for (const ChosenOption& option : chosen) {
            // The first unsupported choice ends the loop with a break rather than a return, so
            // that `info` is still freed below.
            if (!cupsCheckDestSupported(connection.http(), dest.get(), info,
                                        option.name.constData(), option.value.constData())) {
                unsupported = option.what;
                break;
            }
        }
        cupsFreeDestInfo(info);
        if (!unsupported.isEmpty())
            return Result<JobOptions>::failure(
                QStringLiteral("The printer %1 cannot print %2; the job was not sent.")
                    .arg(destination, unsupported));
    }
    // Applied only after all the choices passed the check, so a refused choice never leads to a
    // partly changed option list being returned.
    for (const ChosenOption& option : chosen) {
        // The destination may carry its own "collate" default. Left in, it could contradict the
        // collation the user just chose under the other name.
        if (option.name == "multiple-document-handling")
            removeOption(options, "collate");
        setOption(options, option.name, option.value);
    }
    // Set without the support check above, since it is not among the chosen options; it replaces
    // an output order set as a default of the destination.
    if (choices.reverse)
        setOption(options, "outputorder", "reverse");
    return options;
}

// The scheduler's view of a job just accepted and of its printer.
struct AcceptedJobState
{
    int printerState = 0; // IPP printer-state: 3 idle, 4 processing, 5 stopped
    int jobState = 0;     // IPP job-state: 3 pending, 4 held, 5 processing, 6 stopped, 7..9 ended
};

// Gives 0 when the attribute is missing or is not an enum. IPP printer and job states start at 3,
// so 0 reads as "not known" and matches no state tested in submit.
int intAttribute(ipp_t* response, const char* name)
{
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ENUM);
    return attribute ? ippGetInteger(attribute, 0) : 0;
}

// A request about the queue of `destination`, with its printer-uri and the requesting user;
// `uri` receives the printer-uri.
ipp_t* queueRequest(ipp_op_t operation, const DestinationName& destination,
                    char (&uri)[HTTP_MAX_URI])
{
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", destination.name.constData());
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

// Asks two independent questions, and a failed one leaves its state at 0. The job has been
// accepted by then, so a missing answer here is not treated as a failure of the job.
AcceptedJobState queryState(http_t* http, const DestinationName& destination, int jobId)
{
    AcceptedJobState state;
    char uri[HTTP_MAX_URI];
    ipp_t* request = queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, destination, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state");
    // cupsDoRequest frees the request whether it succeeds or not, so only the response is deleted
    // here, and `request` can be reused for the next question.
    if (ipp_t* response = cupsDoRequest(http, request, "/")) {
        state.printerState = intAttribute(response, "printer-state");
        ippDelete(response);
    }

    request = queueRequest(IPP_OP_GET_JOB_ATTRIBUTES, destination, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-state");
    if (ipp_t* response = cupsDoRequest(http, request, "/")) {
        state.jobState = intAttribute(response, "job-state");
        ippDelete(response);
    }
    return state;
}

// Creates a job on the queue through `http` alone (libcups's own Create-Job asks for the
// destination again on a connection of its own, which no timeout of ours bounds). The job's
// id, or 0 with the scheduler's answer in cupsLastError().
int createJob(http_t* http, const DestinationName& destination, const QByteArray& title,
              int optionCount, cups_option_t* options)
{
    char uri[HTTP_MAX_URI];
    ipp_t* request = queueRequest(IPP_OP_CREATE_JOB, destination, uri);
    if (!title.isEmpty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                     title.constData());
    // Each call encodes just the options that belong to its group. The operation group has to be
    // complete before the job group begins, which is why job-name is added earlier and the two
    // calls stand in this order.
    cupsEncodeOptions2(request, optionCount, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, optionCount, options, IPP_TAG_JOB);
    const QByteArray resource = "/printers/" + destination.name;
    ipp_t* response = cupsDoRequest(http, request, resource.constData());
    int jobId = 0;
    // Successful IPP statuses are the low values up to this one. An error response may still carry
    // attributes, so the status is checked before the job id is looked for.
    if (response && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            jobId = ippGetInteger(id, 0);
    // ippDelete accepts null, which is what a request without any response leaves here.
    ippDelete(response);
    return jobId;
}

// The destination's options with the user's choices over them, or why there are none.
Result<JobOptions> destinationOptions(const QString& destination, const PrintChoices& choices,
                                      const std::atomic<bool>& abandoned)
{
    // Runs on callScheduler's thread. The connection and the destination end with this function;
    // the options it returns are copies that depend on neither.
    const CupsConnection connection(&abandoned);
    if (!connection.isOpen())
        return Result<JobOptions>::failure(connection.error());
    QString why;
    std::unique_ptr<Destination> dest;
    switch (lookUpDestination(connection, destination, &dest, &why)) {
    case Presence::Present:
        break;
    case Presence::Gone:
        return Result<JobOptions>::failure(noLongerExists(destination));
    case Presence::Unknown:
        return Result<JobOptions>::failure(
            sentence(QStringLiteral("The printer %1 cannot be reached: %2").arg(destination, why)));
    }
    // `dest` is set here, because Present together with a non-null `found` always fills it.
    return jobOptions(connection, *dest, destination, choices);
}

// One CUPS job: owns the temporary PDF until it is submitted or dropped.
class CupsJob : public PdfPrintJob
{
public:
    // Takes over the writer and the options already checked by startJob; no request is made until
    // deliver.
    CupsJob(std::unique_ptr<PdfJobWriter> writer, QString destination, QString title,
            JobOptions options)
        : PdfPrintJob(std::move(writer)), m_destination(std::move(destination)),
          m_title(std::move(title)), m_options(std::move(options))
    {
    }

    // Only sets an atomic flag, so it can be called from another thread while deliver waits.
    // callScheduler looks at the flag about every 100 ms and then gives the call up.
    void interrupt() override { m_interrupt = true; }

protected:
    QString preparationFailure(const QString& reason) const override
    {
        return QStringLiteral("The print job could not be prepared: %1.").arg(reason);
    }

    void deliver(PdfJobWriter& writer, PrintJobResult& result) override
    {
        // The lambda copies what it needs and captures no `this`: after a timeout its thread goes
        // on running, possibly longer than this job object lives. For the same reason it fills a
        // result of its own rather than `result`.
        const std::optional<PrintJobResult> submitted = callScheduler<PrintJobResult>(
            [destination = m_destination, title = m_title, options = m_options,
             path = writer.temporaryPath(), pages = result.pages](const auto& abandoned) {
                PrintJobResult sent;
                // Failed is the starting point, so the early returns in submit need to set only a
                // reason.
                sent.outcome = PrintJobResult::Outcome::Failed;
                sent.pages = pages;
                submit(destination, title, options, path, abandoned, sent);
                return sent;
            },
            &m_interrupt);
        // No value means the call was given up, either by interrupt() or by the clock; the flag
        // tells which of the two to report.
        if (!submitted) {
            result.reason = m_interrupt ? QStringLiteral("Printing was cancelled while waiting "
                                                         "for the print scheduler.")
                                        : schedulerTimeoutReason();
            return;
        }
        result = *submitted; // the writer removes the temporary PDF
    }

private:
    // Runs on a thread of its own (callScheduler); stops, cancelling the job it made, once
    // `abandoned` is set.
    static void submit(const QString& m_destination, const QString& m_title,
                       const JobOptions& m_options, const QString& pdfPath,
                       const std::atomic<bool>& abandoned, PrintJobResult& result)
    {
        // The m_ names used in this function are its parameters, not the members: it is static
        // because the job object may be gone while it runs.
        CupsConnection connection(&abandoned);
        if (!connection.isOpen()) {
            result.reason = connection.error();
            return;
        }
        http_t* http = connection.http();
        const DestinationName destination = splitDestination(m_destination);
        const QByteArray title = m_title.toUtf8();
        cups_option_t* options = nullptr;
        int optionCount = 0;
        // cupsAddOption may move the array as it grows, so both the pointer and the count are
        // updated on each turn. The strings are copied into it, and the whole array is freed once
        // the request has been made.
        for (const auto& [name, value] : m_options)
            optionCount = cupsAddOption(name.constData(), value.constData(), optionCount, &options);
        const int jobId = createJob(http, destination, title, optionCount, options);
        cupsFreeOptions(optionCount, options);
        // An id of 0 means that no job exists, so there is nothing to cancel. Freeing the options
        // made no request, so createJob's error is still there for refusalReason to read.
        if (jobId <= 0) {
            result.reason = refusalReason(connection, m_destination);
            return;
        }
        // From here on the scheduler holds a job that waits for its document. The failure exits
        // below cancel it, or an empty job would be left in the queue.
        QFile pdf(pdfPath);
        if (abandoned || !pdf.open(QIODevice::ReadOnly)) {
            cupsCancelJob2(http, destination.name.constData(), jobId, 0);
            result.reason =
                QStringLiteral("The print job could not be read back: %1.").arg(pdf.errorString());
            return;
        }
        // The final argument marks this as the job's last document, so the scheduler need not wait
        // for another. HTTP_STATUS_CONTINUE means that it is ready to receive data.
        bool sent = cupsStartDocument(http, destination.name.constData(), jobId, title.constData(),
                                      CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
        QByteArray chunk;
        // A file of 150000 bytes goes out as chunks of 65536, 65536 and 18928 bytes; the next read
        // is empty and ends the loop. The flag is tested before each read, so an abandoned call
        // stops between chunks.
        while (sent && !abandoned && !(chunk = pdf.read(ChunkBytes)).isEmpty())
            sent = cupsWriteRequestData(http, chunk.constData(), size_t(chunk.size())) ==
                   HTTP_STATUS_CONTINUE;
        // An empty read means the end of the file or a read error, and only the file's error state
        // tells them apart. Either a read error or an abandoned call must prevent the finish
        // below, which would hand over a truncated PDF as complete.
        if (sent && (abandoned || pdf.error() != QFileDevice::NoError))
            sent = false;
        const ipp_status_t finished = sent ? cupsFinishDocument(http, destination.name.constData())
                                           : IPP_STATUS_ERROR_INTERNAL;
        if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
            // The reason is worked out before the job is cancelled, because cancelling is a
            // request of its own and replaces the last error that refusalReason reads.
            result.reason = refusalReason(connection, m_destination);
            cupsCancelJob2(http, destination.name.constData(), jobId, 0);
            return;
        }

        const AcceptedJobState state = queryState(http, destination, jobId);
        // The order of these tests decides the outcome. An ended job comes first: with job state 9
        // (completed) and printer state 5 (stopped) the result is Printed, although the printer
        // has stopped since. States 7 and 8, cancelled and aborted, count as Failed.
        if (state.jobState >= IPP_JSTATE_CANCELED) {
            result.reason = state.jobState == IPP_JSTATE_COMPLETED
                                ? QString()
                                : QStringLiteral("The printing system dropped the job on %1.")
                                      .arg(m_destination);
            result.outcome = state.jobState == IPP_JSTATE_COMPLETED
                                 ? PrintJobResult::Outcome::Printed
                                 : PrintJobResult::Outcome::Failed;
        } else if (state.printerState == IPP_PSTATE_STOPPED) {
            // Tested before the held state, so a held job on a stopped printer is reported with
            // the stopped printer as the reason.
            result.outcome = PrintJobResult::Outcome::Queued;
            result.reason = QStringLiteral("The printer %1 is stopped; the job waits in its queue.")
                                .arg(m_destination);
        } else if (state.jobState == IPP_JSTATE_HELD) {
            result.outcome = PrintJobResult::Outcome::Queued;
            result.reason =
                QStringLiteral("The job is held in the queue of %1.").arg(m_destination);
        } else {
            // Covers a pending or processing job as well as states that could not be read. Printed
            // therefore means accepted with no known obstacle, not that paper has come out.
            result.outcome = PrintJobResult::Outcome::Printed;
        }
    }

    QString m_destination;
    QString m_title;
    JobOptions m_options;
    std::atomic<bool> m_interrupt = false;
};

} // namespace

// Falls back to a fixed word, so that the queue shows a title even when the request gives no
// document name.
QString cupsJobTitle(const PrintJobRequest& request)
{
    const QString name = jobDocumentName(request);
    return name.isEmpty() ? QStringLiteral("Report") : name;
}

Result<std::unique_ptr<PrintJob>> CupsPrinter::startJob(const PrintJobRequest& request)
{
    using R = Result<std::unique_ptr<PrintJob>>;
    // The lookup comes before any file is created, so a missing printer or an unsupported choice
    // fails without leaving a temporary PDF to remove. No interrupt flag is passed: only the
    // timeout ends this wait early.
    std::optional<Result<JobOptions>> looked = callScheduler<Result<JobOptions>>(
        [destination = m_destination, choices = request.choices](const auto& abandoned) {
            return destinationOptions(destination, choices, abandoned);
        });
    // There are two layers to unwrap: an empty optional means the call was given up, while a
    // failed Result inside it carries the scheduler's or the printer's own reason.
    if (!looked)
        return R::failure(sentence(QStringLiteral("The printer %1 cannot be reached: %2")
                                       .arg(m_destination, schedulerTimeoutReason())));
    if (!*looked)
        return R::failure(looked->error());
    JobOptions options = std::move(looked->value());
    // The queue shows a readable job name; the PDF says what it is (pdfDocumentInfo).
    const Result<PdfDocumentInfo> info = pdfDocumentInfo(request);
    if (!info)
        return R::failure(
            QStringLiteral("The print job could not be prepared: %1.").arg(info.error()));
    Result<std::unique_ptr<PdfJobWriter>> writer =
        PdfJobWriter::create(QDir::tempPath(), info.value());
    if (!writer)
        return R::failure(
            QStringLiteral("The print job could not be prepared: %1.").arg(writer.error()));
    // The job becomes the owner of the writer and so of the temporary PDF. The options are fixed
    // at this point; later changes to the destination's defaults do not reach this job.
    std::unique_ptr<PrintJob> job = std::make_unique<CupsJob>(
        std::move(writer.value()), m_destination, cupsJobTitle(request), std::move(options));
    return R(std::move(job));
}

std::shared_ptr<PrinterPort> makeCupsPrinter(const QString& destination)
{
    return std::make_shared<CupsPrinter>(destination);
}

// Returns the names, with instances as "queue/instance". An empty list alone does not tell "no
// printers" from a failure, so callers that care need to pass `why`.
QStringList cupsDestinations(QString* why)
{
    struct Answer
    {
        QStringList names;
        QString why;
    };
    const std::optional<Answer> answer = callScheduler<Answer>([](const auto& abandoned) {
        Answer out;
        const CupsConnection connection(&abandoned);
        if (!connection.isOpen()) {
            out.why = connection.error();
            return out;
        }
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(connection.http(), &dests);
        // Read straight after the request, and empty unless a wait gave up. Names that did arrive
        // are still returned beside the reason.
        out.why = connection.stallReason();
        for (int i = 0; i < count; ++i) {
            QString name = QString::fromUtf8(dests[i].name);
            if (dests[i].instance)
                name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
            out.names.append(name);
        }
        cupsFreeDests(count, dests);
        return out;
    });
    // Written here and not in the lambda, whose thread may still be running after the caller's
    // string is gone. On success this clears any earlier text.
    if (why)
        *why = answer ? answer->why : schedulerTimeoutReason();
    return answer ? answer->names : QStringList();
}

QString defaultCupsDestination(QString* why)
{
    struct Answer
    {
        QString name;
        QString why;
    };
    const std::optional<Answer> answer = callScheduler<Answer>([](const auto& abandoned) {
        Answer out;
        const CupsConnection connection(&abandoned);
        // A failed connect does not set timedOut(), so a timeout is recognised by comparing the
        // error with the timeout sentence. Other connection errors give an empty name and an empty
        // reason.
        if (!connection.isOpen()) {
            // No scheduler is no default; one that does not answer is not "none".
            if (connection.error() == schedulerTimeoutReason())
                out.why = connection.error();
            return out;
        }
        // A null name asks for the user's or the scheduler's default destination. A null result
        // without a stall leaves both strings empty, which callers can read as "no default set".
        cups_dest_t* dest = cupsGetNamedDest(connection.http(), nullptr, nullptr);
        if (!dest) {
            out.why = connection.stallReason();
            return out;
        }
        out.name = QString::fromUtf8(dest->name);
        if (dest->instance)
            out.name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
        // The destination comes back as a single allocated element, so it is freed as a list of
        // one, after its name and instance have been copied.
        cupsFreeDests(1, dest);
        return out;
    });
    if (why)
        *why = answer ? answer->why : schedulerTimeoutReason();
    return answer ? answer->name : QString();
}

} // namespace colvane
