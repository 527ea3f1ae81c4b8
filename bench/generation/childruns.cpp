// SPDX-License-Identifier: MIT
#include "bench/generation/childruns.h"

#include "bench/generation/cairopdf.h"
#include "bench/generation/directpdf.h"
#include "bench/generation/invoicerun.h"
#include "bench/generation/procstats.h"
#include "engine/pagefile.h"
#include "engine/printerport.h"
#include "platform/programvalues.h"
#include "printing/pdfjobwriter.h"
#include "printing/printers.h"
#include "report/colvane.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace colvane::bench {

namespace {

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

std::shared_ptr<PrinterPort> pdfPrinter(const QString& path)
{
    return makePdfFilePrinter(path);
}

int fail(const QString& why)
{
    std::fprintf(stderr, "bench_generation child: %s\n", qPrintable(why));
    return 1;
}

int emit(QJsonObject result, const InvoiceRun& run)
{
    const QStringList stops = run.stopMessages();
    if (!stops.isEmpty())
        return fail(QStringLiteral("the builder showed: ") + stops.join(QStringLiteral(" | ")));
    result.insert(QStringLiteral("hwmEndKb"), peakResidentKb());
    result.insert(QStringLiteral("cpuSeconds"), cpuSeconds());
    std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

// Paints the first page file once into a throw-away PDF, so that fonts are loaded before a
// timed phase and neither of two compared phases pays for it.
void warmUp(const InvoiceRun& run, const QString& workDir)
{
    const QStringList files = run.previewedPageFiles().mid(0, 1);
    // Only the loading counts: a failure here shows again in the timed phase that follows.
    static_cast<void>(paintPageFiles(files, QDir(workDir).filePath(QStringLiteral("warm-up.pdf"))));
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

int generation(int records, bool thenFlush, const QString& workDir)
{
    const QString pdf = QDir(workDir).filePath(QStringLiteral("gen.pdf"));
    setCurrentPrinter(pdfPrinter(pdf));
    InvoiceRun run;
    run.setKeepPageFiles(false);
    QJsonObject out{{QStringLiteral("kind"), QStringLiteral("gen")},
                    {QStringLiteral("records"), records}};
    out.insert(QStringLiteral("rssStartKb"), residentKb());
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = cpuSeconds();
    const double thread0 = threadCpuSeconds();
    run.generate(records);
    out.insert(QStringLiteral("genSeconds"), seconds(timer));
    out.insert(QStringLiteral("genCpuSeconds"), cpuSeconds() - cpu0);
    out.insert(QStringLiteral("genThreadCpuSeconds"), threadCpuSeconds() - thread0);
    out.insert(QStringLiteral("hwmGenKb"), peakResidentKb());
    out.insert(QStringLiteral("pages"), run.previewPages());
    timer.restart();
    if (thenFlush)
        run.flush();
    run.close();
    out.insert(QStringLiteral("flushCloseSeconds"), seconds(timer));
    out.insert(QStringLiteral("pdfBytes"), fileSize(pdf));
    return emit(out, run);
}

int flushBesideDirect(int records, int order, const QString& workDir)
{
    const QString flushed = QDir(workDir).filePath(QStringLiteral("flush.pdf"));
    const QString direct = QDir(workDir).filePath(QStringLiteral("direct.pdf"));
    setCurrentPrinter(pdfPrinter(flushed));
    setKeptPagesFolder(QDir(workDir).filePath(QStringLiteral("pages"))); // they outlive .Close
    InvoiceRun run;
    run.generate(records);
    const QStringList pageFiles = run.previewedPageFiles();
    warmUp(run, workDir);

    QJsonObject out{{QStringLiteral("kind"), QStringLiteral("flush")},
                    {QStringLiteral("threads"), PdfJobWriter::drawingThreads()},
                    {QStringLiteral("records"), records},
                    {QStringLiteral("order"), order},
                    {QStringLiteral("pages"), int(pageFiles.size())}};
    QElapsedTimer timer;
    const auto paintDirect = [&]() -> bool {
        timer.start();
        const Result<int> painted = paintPageFiles(pageFiles, direct);
        out.insert(QStringLiteral("directSeconds"), seconds(timer));
        return painted && painted.value() == pageFiles.size();
    };
    if (order == 0 && !paintDirect())
        return fail(QStringLiteral("the direct painting failed"));
    timer.start();
    run.flush();
    run.close();
    out.insert(QStringLiteral("flushCloseSeconds"), seconds(timer));
    if (order != 0 && !paintDirect())
        return fail(QStringLiteral("the direct painting failed"));
    out.insert(QStringLiteral("flushPdfBytes"), fileSize(flushed));
    out.insert(QStringLiteral("directPdfBytes"), fileSize(direct));
    out.insert(QStringLiteral("flushPdfPages"), pdfPageCount(flushed));
    return emit(out, run);
}

int wholeWay(int records, const QString& workDir)
{
    const QString pdf = QDir(workDir).filePath(QStringLiteral("whole.pdf"));
    setCurrentPrinter(pdfPrinter(pdf));
    InvoiceRun run;
    run.setKeepPageFiles(false); // the builder's memory only
    QElapsedTimer timer;
    timer.start();
    run.generate(records);
    const double generated = seconds(timer);
    // The flush's own peak: the heap trimmed to what is in use, the kernel's peak reset to
    // the resident set right before ".Flush" and read right after it, and again after
    // ".Close" (which ends the document: faces, pictures, page tree, cross-references). Where
    // the reset does not work (or BENCH_GENERATION_SAMPLE_RSS is set, to compare), a thread
    // samples VmRSS.
    trimHeap();
    const qint64 rssBeforeFlush = residentKb();
    const bool reset = resetPeakResident();
    std::unique_ptr<ResidentSampler> sampler;
    if (!reset || qEnvironmentVariableIsSet("BENCH_GENERATION_SAMPLE_RSS"))
        sampler = std::make_unique<ResidentSampler>();
    const double flushStart = seconds(timer);
    run.flush();
    const double flushed = seconds(timer);
    const qint64 sampledFlushPeak = sampler ? sampler->takePeak() : 0;
    const qint64 flushPeak = reset ? peakResidentKb() : sampledFlushPeak;
    const qint64 rssAfterFlush = residentKb();
    run.close();
    const double closed = seconds(timer);
    const qint64 sampledClosePeak =
        sampler ? std::max(sampledFlushPeak, sampler->stop()) : 0; // since before ".Flush"
    const qint64 closePeak = reset ? peakResidentKb() : sampledClosePeak;
    QJsonObject out{{QStringLiteral("kind"), QStringLiteral("whole")},
                    {QStringLiteral("records"), records},
                    {QStringLiteral("wholeSeconds"), closed - (flushStart - generated)},
                    {QStringLiteral("genSeconds"), generated},
                    {QStringLiteral("flushSeconds"), flushed - flushStart},
                    {QStringLiteral("closeSeconds"), closed - flushed},
                    {QStringLiteral("threads"), PdfJobWriter::drawingThreads()},
                    {QStringLiteral("pages"), run.previewPages()},
                    {QStringLiteral("pdfBytes"), fileSize(pdf)},
                    {QStringLiteral("pdfPages"), pdfPageCount(pdf)},
                    {QStringLiteral("rssBeforeFlushKb"), rssBeforeFlush},
                    {QStringLiteral("rssAfterFlushKb"), rssAfterFlush},
                    {QStringLiteral("flushPeakKb"), flushPeak},
                    {QStringLiteral("flushPeakAboveKb"), flushPeak - rssBeforeFlush},
                    {QStringLiteral("flushClosePeakKb"), closePeak},
                    {QStringLiteral("flushClosePeakAboveKb"), closePeak - rssBeforeFlush},
                    {QStringLiteral("flushPeakMethod"),
                     reset ? QStringLiteral("clear_refs") : QStringLiteral("sampled")}};
    if (sampler) {
        out.insert(QStringLiteral("sampledFlushPeakKb"), sampledFlushPeak);
        out.insert(QStringLiteral("sampledFlushClosePeakKb"), sampledClosePeak);
    }
    return emit(out, run);
}

// The builder's generation, then the page files drawn by `draw` into `<kind>.pdf` on one
// thread instead of ".Flush": the single-threaded peers of the whole-process runs. `draw`
// gives the pages drawn and may add figures of its own to the result.
int peerWay(const QString& kind, int records, const QString& workDir,
            const std::function<Result<int>(const QStringList& pageFiles, const QString& pdf,
                                            QJsonObject& out)>& draw)
{
    const QString pdf = QDir(workDir).filePath(kind + QStringLiteral(".pdf"));
    setCurrentPrinter(pdfPrinter(QStringLiteral("/dev/null")));
    setKeptPagesFolder(QDir(workDir).filePath(QStringLiteral("pages")));
    InvoiceRun run;
    QElapsedTimer timer;
    timer.start();
    run.generate(records);
    const double generated = seconds(timer);
    QJsonObject out{{QStringLiteral("kind"), kind}, {QStringLiteral("records"), records}};
    const Result<int> drawn = draw(run.previewedPageFiles(), pdf, out);
    if (!drawn)
        return fail(drawn.error());
    const double finished = seconds(timer);
    PreviewOutcome = 2; // the builder prints nothing itself
    run.close();
    out.insert(QStringLiteral("wholeSeconds"), seconds(timer));
    out.insert(QStringLiteral("genSeconds"), generated);
    out.insert(QStringLiteral("drawSeconds"), finished - generated);
    out.insert(QStringLiteral("pages"), drawn.value());
    out.insert(QStringLiteral("pdfBytes"), fileSize(pdf));
    return emit(out, run);
}

// The page files painted straight onto one QPdfWriter: the QPdfWriter peer.
int directWay(int records, const QString& workDir)
{
    return peerWay(QStringLiteral("direct"), records, workDir,
                   [](const QStringList& pageFiles, const QString& pdf, QJsonObject&) {
                       return paintPageFiles(pageFiles, pdf);
                   });
}

// The page files drawn onto one cairo PDF surface with the glyphs and positions of the
// direct writer's layout: the cairo peer.
int cairoWay(int records, const QString& workDir)
{
    if (!cairoAvailable())
        return fail(drawPageFilesWithCairo({}, QString()).error());
    return peerWay(QStringLiteral("cairo"), records, workDir,
                   [](const QStringList& pageFiles, const QString& pdf, QJsonObject& out) {
                       CairoTimes times;
                       const Result<int> drawn = drawPageFilesWithCairo(pageFiles, pdf, &times);
                       out.insert(QStringLiteral("readSeconds"), times.readSeconds);
                       out.insert(QStringLiteral("layoutSeconds"), times.layoutSeconds);
                       return drawn;
                   });
}

// The JSON string of a plain text (the benchmark's texts need no escapes but quotes and
// backslashes).
QByteArray jsonText(const QString& text)
{
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// Writes the colvane-run script of the same report into `scriptPath` (JSON Lines); the INI
// and configuration folder are those of `workDir`, made by InvoiceRun::prepare.
int writeScript(int records, const QString& scriptPath, const QString& workDir)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("%1 cannot be written").arg(scriptPath));
    QByteArray text;
    text.reserve(qsizetype(records) * 110 + 1024);
    text += "[\".Open\"," + jsonText(InvoiceRun::ProcedureName) + ",\"0\"]\n";
    text += "[\".Ini\"," + jsonText(QDir(workDir).filePath(QStringLiteral("Kovo.Ini"))) + "]\n";
    for (int n = 1; n <= records; ++n) {
        const InvoiceTexts t = invoiceTexts(n);
        text += "[\".Fld\"," + jsonText(t.invoiceNo) + ",\"1\"]\n";
        text += "[\".Fld\"," + jsonText(t.date) + ",\"2\"]\n";
        text += "[\".Fld\"," + jsonText(t.amount) + ",\"3\"]\n";
        text += "[\".Fld\"," + jsonText(t.hidden) + ",\"4\"]\n";
        text += "[\".Print\"]\n";
        if (text.size() > (1 << 22)) {
            if (file.write(text) != text.size())
                return fail(QStringLiteral("%1 cannot be written").arg(scriptPath));
            text.clear();
        }
    }
    text += "[\".Preview\"]\n[\".Flush\"]\n[\".Close\"]\n";
    if (file.write(text) != text.size() || !file.flush())
        return fail(QStringLiteral("%1 cannot be written").arg(scriptPath));
    std::printf("RESULT {\"kind\":\"script\",\"records\":%d}\n", records);
    return 0;
}

// The listing of the first and the last page (the layout reportlab_peer.py reproduces).
int listing(int records)
{
    setCurrentPrinter(pdfPrinter(QStringLiteral("/dev/null")));
    InvoiceRun run;
    run.generate(records);
    const QStringList files = run.previewedPageFiles();
    for (const QString& file : {files.value(0), files.value(files.size() - 1)}) {
        const Result<PageDescription> page = readPageFile(file);
        if (!page)
            return fail(page.error());
        std::printf("%s\n", qPrintable(describePage(page.value())));
    }
    PreviewOutcome = 2; // nothing was printed
    run.close();
    return 0;
}

// With BENCH_GENERATION_KEEP set to a folder, the PDF files of the run are copied there.
void keepPdfFiles(const QString& workDir)
{
    const QString keep = qEnvironmentVariable("BENCH_GENERATION_KEEP");
    if (keep.isEmpty() || !QDir().mkpath(keep))
        return;
    for (const QString& name : QDir(workDir).entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
        QFile::remove(QDir(keep).filePath(name));
        QFile::copy(QDir(workDir).filePath(name), QDir(keep).filePath(name));
    }
}

} // namespace

int runChild(const QStringList& arguments)
{
    const QString kind = arguments.value(0);
    bool ok = false;
    const int records = arguments.value(1).toInt(&ok);
    if (!ok || records < 1)
        return fail(QStringLiteral(
            "usage: child gen|flush|whole|direct|cairo|script|listing <records> [...]"));
    const int extra = arguments.value(2).toInt();
    if (kind == QLatin1String("script")) {
        // script <records> <folder>: the folder keeps the INI and its configuration folder.
        const QString folder = QFileInfo(arguments.value(2)).absoluteFilePath();
        const Status ready = InvoiceRun::prepare(folder);
        if (arguments.value(2).isEmpty() || !ready)
            return fail(QStringLiteral("usage: child script <records> <folder>: ") + ready.message);
        return writeScript(records, QDir(folder).filePath(QStringLiteral("run.jsonl")), folder);
    }
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/bench-generation-XXXXXX"));
    if (!work.isValid())
        return fail(QStringLiteral("no work folder: ") + work.errorString());
    const Status prepared = InvoiceRun::prepare(work.path());
    if (!prepared)
        return fail(prepared.message);
    int status = 1;
    if (kind == QLatin1String("gen"))
        status = generation(records, arguments.value(2) != QLatin1String("noflush"), work.path());
    else if (kind == QLatin1String("flush"))
        status = flushBesideDirect(records, extra, work.path());
    else if (kind == QLatin1String("whole"))
        status = wholeWay(records, work.path());
    else if (kind == QLatin1String("direct"))
        status = directWay(records, work.path());
    else if (kind == QLatin1String("cairo"))
        status = cairoWay(records, work.path());
    else if (kind == QLatin1String("listing"))
        status = listing(records);
    else
        return fail(QStringLiteral("unknown kind ") + kind);
    keepPdfFiles(work.path());
    return status;
}

} // namespace colvane::bench
