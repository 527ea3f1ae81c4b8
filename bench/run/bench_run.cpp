// SPDX-License-Identifier: MIT
// colvane-run's whole run against the same calls made in process through the C API, both as
// fresh processes timed from start to exit, interleaved, medians of the rounds. The report
// is the demo's shape: five columns, one detail line per record, flushed into a PDF file
// (or, with --no-pdf, generated into page files and closed without printing).
//
//   bench_run [--records N]... [--rounds R] [--no-pdf]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <colvane/colvane.h>
#include <cstdio>
#include <vector>

namespace {
// The texts of one record, as a caller would make them.
struct Record
{
    char number[16];
    char date[16];
    char customer[32];
    char amount[24];
    char status[8];
};

// Derives every text from the index alone, so the script and the in-process child get the same
// records without sharing data. Index 4 gives INV-0000005, 05.05.2026, Ostergaard & Co, 148.04 and
// paid.
void makeRecord(int index, Record& r)
{
    static const char* const customers[] = {"Harbour Supplies", "Nordlicht GmbH", "Cafe Central",
                                            "Blue Ridge Tools", "Ostergaard & Co"};
    std::snprintf(r.number, sizeof r.number, "INV-%07d", index + 1);
    std::snprintf(r.date, sizeof r.date, "%02d.%02d.2026", index % 28 + 1, index % 12 + 1);
    std::snprintf(r.customer, sizeof r.customer, "%s", customers[index % 5]);
    // The whole part wraps at 100000 to stay within five digits: index 3000 gives 111000 % 100000,
    // so "11000.00".
    std::snprintf(r.amount, sizeof r.amount, "%d.%02d", (index * 37) % 100000, index % 100);
    std::snprintf(r.status, sizeof r.status, "%s", index % 3 ? "paid" : "open");
}

// Each row holds the position for ".XPos", the column number that ".XPos", ".Head" and ".Fld"
// share, and the heading. Both sides read this table, which keeps their layouts equal.
const char* const Columns[][3] = {{"1", "1", "Invoice No"},
                                  {"35", "2", "Date"},
                                  {"65", "3", "Customer"},
                                  {"125", "4", "Amount"},
                                  {"160", "5", "Status"}};

// Writes the calls of runInProcess, in the same order, as one JSON array per line; a change to
// either must be made in the other, or the two times no longer compare. Texts go between the
// quotes unescaped, so none may contain a quote or a backslash. 100000 records with a flush make
// 600013 lines: 11 of heading, 6 per record and 2 at the end.
QByteArray script(int records, bool pdf)
{
    QByteArray out = "[\".Open\",\"Bench\",\"0\"]\n";
    for (const auto& c : Columns)
        out += QByteArray("[\".XPos\",\"") + c[0] + "\",\"" + c[1] + "\"]\n[\".Head\",\"" + c[2] +
               "\",\"" + c[1] + "\"]\n";
    Record r;
    for (int i = 0; i < records; ++i) {
        makeRecord(i, r);
        const char* texts[] = {r.number, r.date, r.customer, r.amount, r.status};
        for (int c = 0; c < 5; ++c)
            out += QByteArray("[\".Fld\",\"") + texts[c] + "\",\"" + Columns[c][1] + "\"]\n";
        out += "[\".Print\"]\n";
    }
    if (pdf)
        out += "[\".Flush\"]\n";
    return out + "[\".Close\"]\n";
}

// The child that makes the calls itself.
int runInProcess(int records, const char* pdf, bool flush)
{
    // A nonzero exit code is what timedRun takes as a failed run.
    if (colvane_init(COLVANE_HEADLESS) != COLVANE_OK)
        return 3;
    // The relative name resolves against the working directory, which timedRun sets to the
    // temporary folder.
    colvane_set_pdf_file(pdf);
    colvane_call(".Open", "Bench", "0");
    for (const auto& c : Columns) {
        colvane_call(".XPos", c[0], c[1]);
        colvane_call(".Head", c[2], c[1]);
    }
    Record r;
    for (int i = 0; i < records; ++i) {
        makeRecord(i, r);
        const char* texts[] = {r.number, r.date, r.customer, r.amount, r.status};
        for (int c = 0; c < 5; ++c)
            colvane_call(".Fld", texts[c], Columns[c][1]);
        colvane_call(".Print", nullptr, nullptr);
    }
    if (flush)
        colvane_call(".Flush", nullptr, nullptr);
    colvane_call(".Close", nullptr, nullptr);
    return colvane_shutdown();
}

// The time covers process start, library start and shutdown as well as the report itself. A failed
// run prints its error output and gives -1.
double timedRun(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Discarded, so that a child's output cannot mix with the table; standard error stays readable
    // for the failure message.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return -1;
    }
    return seconds;
}

// Takes a copy, so sorting leaves the caller's list alone. An even count gives the upper of the
// two middle values (index 2 of 4); an empty list is not allowed.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    // Must come before the QCoreApplication below: a headless colvane_init refuses an application
    // object that is no QGuiApplication, and makes its own if there is none.
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
        return runInProcess(QByteArray(argv[2]).toInt(), argv[3], QByteArray(argv[4]) == "pdf");
    }
    QCoreApplication application(argc, argv);
    QList<int> sizes;
    int rounds = 3;
    bool pdf = true;
    const QStringList args = application.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--records") && i + 1 < args.size())
            sizes << args[++i].toInt();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-pdf"))
            pdf = false;
    }
    if (sizes.isEmpty())
        sizes = {100000, 1000000};

    QTemporaryDir dir;
    // The children inherit both variables.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
    std::printf("cores: %d; %s; medians of %d interleaved rounds, whole processes\n\n",
                QThread::idealThreadCount(),
                pdf ? "records to finished PDF" : "records to page files", rounds);
    std::printf("| records | in process (C API) | colvane-run | ratio |\n|---|---|---|---|\n");
    for (const int records : sizes) {
        const QString scriptPath = dir.filePath(QStringLiteral("bench.jsonl"));
        QFile file(scriptPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(script(records, pdf)) < 0)
            return 2;
        // Closed before the runs, so that buffered lines reach the disk before colvane-run reads
        // them.
        file.close();
        std::vector<double> inProcess;
        std::vector<double> driver;
        for (int round = 0; round < rounds; ++round) {
            // Each round starts without the previous PDFs, so neither side overwrites an existing
            // file.
            QFile::remove(dir.filePath(QStringLiteral("a.pdf")));
            QFile::remove(dir.filePath(QStringLiteral("b.pdf")));
            inProcess.push_back(timedRun(QCoreApplication::applicationFilePath(),
                                         {QStringLiteral("--child"), QString::number(records),
                                          QStringLiteral("a.pdf"),
                                          pdf ? QStringLiteral("pdf") : QStringLiteral("none")},
                                         dir.path()));
            // The PDF name is passed even with --no-pdf; the script then simply has no ".Flush".
            driver.push_back(timedRun(
                QStringLiteral(COLVANE_RUN_PATH),
                {QStringLiteral("--pdf"), QStringLiteral("b.pdf"), scriptPath}, dir.path()));
        }
        const double a = median(inProcess);
        const double b = median(driver);
        // A ratio above 1 means colvane-run took longer: 2.0 s against 2.5 s prints 1.25.
        std::printf("| %d | %.3f s | %.3f s | %.2f |\n", records, a, b, b / a);
        // Shows each finished row at once, even when the output goes to a pipe.
        std::fflush(stdout);
    }
    return 0;
}
