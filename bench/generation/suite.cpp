// SPDX-License-Identifier: MIT
#include "bench/generation/suite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace colvane::bench {

namespace {

constexpr double GenerationTargetPagesPerSecond = 5000;
// Peak memory of the largest generation run divided by that of the smallest; 1.10 allows 10 %
// growth.
constexpr double MemoryGrowthLimit = 1.10;
// Direct drawing time divided by flush time, so 0.8 lets the flush take at most 1.25 times as
// long.
constexpr double FlushTargetRatio = 0.8;
constexpr double WholeWayTargetRatio = 1.5;

// Set once by runSuite() from the command line. The parser accepts positive numbers only, so
// `threads` is 0 only when the option was not given.
struct Options
{
    int reps = 5;      // runs of up to 10,000 records
    int largeReps = 3; // runs of 100,000 records
    int bigReps = 1;   // the 1,000,000-record run
    int threads = 0;   // COLVANE_PDF_THREADS of the multi-thread runs; 0: unset (every core)
    int scale = 1;     // --quick divides every record count by 10
    QString jsonPath;
};

// The report goes to stdout and progress to stderr through note(), so the table can be redirected
// to a file by itself. Flushing after each line keeps the two in step on a terminal.
void say(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void note(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

// Takes its own copy to sort. An even count gives the mean of the middle two: 1, 2, 3 and 10 give
// 2.5. An empty list gives 0, which the report code treats as "no result".
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

QString fixed(double v, int decimals = 0)
{
    return QString::number(v, 'f', decimals);
}

// Inserts from the right, so positions further left stay valid: 1234567 becomes 1234,567 and then
// 1,234,567. Meant for values that are not negative.
QString thousands(qint64 v)
{
    QString digits = QString::number(v);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

// Returns what follows the first colon of the first matching line, or an empty string when the
// file or the line is missing.
QString firstLineOf(const QString& path, const QString& prefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(prefix.toUtf8()))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    return {};
}

// Starts the measuring processes one at a time and waits for each, so that they don't compete with
// one another. It also holds what outlasts a single run: the JSON log, the folder for ReportLab's
// output and the labels of failed runs.
class Runner
{
public:
    // Keeps a reference to `options`, which must therefore outlive the runner.
    explicit Runner(const Options& options) : m_options(options)
    {
        if (!options.jsonPath.isEmpty()) {
            m_json.setFileName(options.jsonPath);
            m_json.open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
    }

    // Runs one child; its RESULT object, or an empty one when it failed.
    QJsonObject run(const QString& program, const QStringList& arguments, const QString& label,
                    int pdfThreads = 0)
    {
        note(QStringLiteral("  %1%2").arg(
            label, pdfThreads > 0 ? QStringLiteral(" (COLVANE_PDF_THREADS=%1)").arg(pdfThreads)
                                  : QString()));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed even when nothing is put in its place: a value inherited from the shell would
        // otherwise set the thread count of runs labelled as using every core.
        environment.remove(QStringLiteral("COLVANE_PDF_THREADS"));
        if (pdfThreads > 0)
            environment.insert(QStringLiteral("COLVANE_PDF_THREADS"), QString::number(pdfThreads));
        child.setProcessEnvironment(environment);
        // Keeps messages on stderr out of the text searched for the RESULT line.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(program, arguments);
        // No time limit: the largest runs may take long, and a child that hangs holds up the
        // suite.
        child.waitForFinished(-1);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QJsonObject result;
        // Other output of the child is ignored; if several RESULT lines appear, the last one
        // counts. 7 is the length of "RESULT ".
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("RESULT ")))
                result = QJsonDocument::fromJson(line.mid(7).toUtf8()).object();
        // A crash, an exit code other than 0 and a missing or unreadable RESULT line all count as
        // failure. A program that could not be started at all is caught by the empty result.
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
            result.isEmpty()) {
            note(QStringLiteral("    FAILED (%1): %2").arg(child.exitCode()).arg(err.trimmed()));
            m_failures.append(label);
            return {};
        }
        // One compact object per line, flushed at once, so the results so far remain in the file
        // if the suite is interrupted.
        if (m_json.isOpen()) {
            m_json.write(QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n');
            m_json.flush();
        }
        return result;
    }

    // pdfThreads: COLVANE_PDF_THREADS of the child; 0 leaves it unset.
    QJsonObject child(const QStringList& arguments, int pdfThreads = 0)
    {
        // Starts this same executable again; main() passes everything after the word "child" to
        // runChild(). The joined arguments serve as the label in progress and failure messages.
        return run(QCoreApplication::applicationFilePath(),
                   QStringList{QStringLiteral("child")} + arguments,
                   arguments.join(QLatin1Char(' ')), pdfThreads);
    }

    QJsonObject reportlab(int records, int compress)
    {
        const QString script = QStringLiteral(COLVANE_BENCH_GENERATION_DIR "/reportlab_peer.py");
        // Each run uses the same name in the temporary folder, which disappears with the runner.
        const QString out = m_scratch.filePath(QStringLiteral("reportlab.pdf"));
        return run(QStringLiteral("/usr/bin/python3"),
                   {script, QStringLiteral("--records"), QString::number(records),
                    QStringLiteral("--compress"), QString::number(compress),
                    QStringLiteral("--out"), out},
                   QStringLiteral("reportlab %1 compress %2").arg(records).arg(compress));
    }

    const QStringList& failures() const { return m_failures; }

private:
    const Options& m_options;
    QFile m_json;
    QTemporaryDir m_scratch;
    QStringList m_failures;
};

// Results of one configuration over its repetitions.
struct Series
{
    QList<QJsonObject> runs;
    QList<double> values(const char* key) const
    {
        // A key that a run did not report is read as 0 and still takes part in the median and the
        // extremes.
        QList<double> out;
        for (const QJsonObject& r : runs)
            out.append(r.value(QLatin1String(key)).toDouble());
        return out;
    }
    double med(const char* key) const { return median(values(key)); }
    double max(const char* key) const
    {
        const QList<double> v = values(key);
        return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
    }
    double min(const char* key) const
    {
        const QList<double> v = values(key);
        return v.isEmpty() ? 0 : *std::min_element(v.begin(), v.end());
    }
    int pages() const
    {
        // Taken from the first run alone, since repetitions of one configuration draw the same
        // number of records.
        return runs.isEmpty() ? 0 : runs.first().value(QLatin1String("pages")).toInt();
    }
    qsizetype count() const { return runs.size(); }
};

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("**missed**");
}

QString rate(int pages, double seconds)
{
    // A series without successful runs has a median of 0 seconds and shows "-" instead of a
    // division by zero.
    return seconds > 0 ? fixed(pages / seconds) : QStringLiteral("-");
}

QString machine()
{
    const QString cpu = firstLineOf(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"));
    QFile load(QStringLiteral("/proc/loadavg"));
    QString loadAverage;
    if (load.open(QIODevice::ReadOnly))
        loadAverage = QString::fromUtf8(load.readAll()).section(QLatin1Char(' '), 0, 2);
    return QStringLiteral("%1 cores (nproc), %2, load average %3")
        .arg(QThread::idealThreadCount())
        .arg(cpu, loadAverage);
}

} // namespace

// Parses the options, runs all measurements round by round, and only then prints the three
// sections from the collected series. Returns 2 for a wrong command line, 1 when a run failed and
// 0 otherwise; a missed target shows in the text but does not change the exit code.
int runSuite(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString a = arguments.at(i);
        // Moves `i` on to the option's value. value() gives an empty string past the end, so an
        // option without its number fails the conversion and leads to the usage text.
        const auto number = [&](int& into) {
            bool ok = false;
            into = arguments.value(++i).toInt(&ok);
            return ok && into > 0;
        };
        bool ok = true;
        if (a == QLatin1String("--reps"))
            ok = number(options.reps);
        else if (a == QLatin1String("--large-reps"))
            ok = number(options.largeReps);
        else if (a == QLatin1String("--big-reps"))
            ok = number(options.bigReps);
        else if (a == QLatin1String("--threads"))
            ok = number(options.threads);
        else if (a == QLatin1String("--quick"))
            options.scale = 10;
        else if (a == QLatin1String("--json"))
            options.jsonPath = arguments.value(++i);
        else
            ok = false;
        if (!ok) {
            note(QStringLiteral(
                "usage: bench_generation [--reps N] [--large-reps N] [--big-reps N] "
                "[--threads N] [--quick] [--json FILE]\n"
                "       bench_generation child gen|flush|whole|listing <records> [...]"));
            return 2;
        }
    }
    // With --quick these become 100, 1,000, 10,000 and 100,000 records. The names keep the
    // full-size figures, so code below must compare with the variables and not with literal
    // counts.
    const int k1 = 1000 / options.scale, k10 = 10000 / options.scale, k100 = 100000 / options.scale,
              m1 = 1000000 / options.scale;
    const QString threads =
        options.threads > 0 ? QString::number(options.threads)
                            : QStringLiteral("%1 (every core)").arg(QThread::idealThreadCount());
    Runner runner(options);
    // Taken before the first child starts, so the load average does not yet include the
    // benchmark's own work; it is read again for the report.
    const QString machineBefore = machine();
    const QDateTime started = QDateTime::currentDateTime();

    // Keyed by record count. Indexing creates an empty series on first use, so a configuration
    // whose runs all failed still prints a row.
    QMap<int, Series> gen, whole, wholeOne, rlOff, rlOn;
    Series flush, flushOne;
    const auto repsFor = [&](int records) {
        // Tested from the largest size down, because a count of m1 also satisfies the k100 test.
        return records >= m1 ? options.bigReps : records >= k100 ? options.largeReps : options.reps;
    };
    // Repetitions are interleaved so that a noisy spell of the machine spreads over every series.
    const int rounds = std::max({options.reps, options.largeReps, options.bigReps});
    for (int round = 0; round < rounds; ++round) {
        note(QStringLiteral("round %1 of %2").arg(round + 1).arg(rounds));
        // `make` is called only after the check, so a series that has its repetitions starts no
        // further child. Failed runs are left out instead of being counted as zeros, which would
        // pull the median down.
        const auto add = [&](Series& series, int records,
                             const std::function<QJsonObject()>& make) {
            if (round >= repsFor(records))
                return;
            const QJsonObject r = make();
            if (!r.isEmpty())
                series.runs.append(r);
        };
        for (int records : {k1, k10, k100, m1})
            add(gen[records], records, [&] {
                return runner.child({QStringLiteral("gen"), QString::number(records)});
            });
        // The last argument alternates between 0 and 1 from round to round; the one-thread series
        // below gets the same value in the same round, so the two remain comparable.
        add(flush, k10, [&] {
            return runner.child(
                {QStringLiteral("flush"), QString::number(k10), QString::number(round % 2)},
                options.threads);
        });
        add(flushOne, k10, [&] {
            return runner.child(
                {QStringLiteral("flush"), QString::number(k10), QString::number(round % 2)}, 1);
        });
        // The whole way is measured at two sizes only, each with four variants: Colvane with the
        // chosen threads and with one, ReportLab without and with compression.
        for (int records : {k10, k100}) {
            add(whole[records], records, [&] {
                return runner.child({QStringLiteral("whole"), QString::number(records)},
                                    options.threads);
            });
            add(wholeOne[records], records, [&] {
                return runner.child({QStringLiteral("whole"), QString::number(records)}, 1);
            });
            add(rlOff[records], records, [&] { return runner.reportlab(records, 0); });
            add(rlOn[records], records, [&] { return runner.reportlab(records, 1); });
        }
    }

    say(QStringLiteral("## bench_generation, %1").arg(started.toString(Qt::ISODate)));
    say(QString());
    say(QStringLiteral(
            "Machine: %1 at the start; %2 at the end (shared machine: figures are noisy).")
            .arg(machineBefore, machine().section(QStringLiteral("load average "), 1)));
    say(QString());
    say(QStringLiteral("### 1. Generation: \".Open\" to the end of \".Preview\" (page files "
                       "written), one thread"));
    say(QString());
    say(QStringLiteral(
        "| records | pages | runs | median s | pages/s (median) | pages/s (slowest-fastest) | peak "
        "RSS after generation, MiB | peak RSS after flush + close, MiB |"));
    say(QStringLiteral("|---:|---:|---:|---:|---:|---:|---:|---:|"));
    for (int records : {k1, k10, k100, m1}) {
        const Series& s = gen[records];
        say(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6-%7 | %8 | %9 |")
                .arg(thousands(records))
                .arg(thousands(s.pages()))
                .arg(s.count())
                .arg(fixed(s.med("genSeconds"), 3))
                .arg(rate(s.pages(), s.med("genSeconds")))
                .arg(rate(s.pages(), s.max("genSeconds")))
                .arg(rate(s.pages(), s.min("genSeconds")))
                .arg(fixed(s.med("hwmGenKb") / 1024, 1))
                .arg(fixed(s.med("hwmEndKb") / 1024, 1)));
    }
    // The lower bound keeps the division defined when no run succeeded; with 0 pages the rate is
    // then 0 and the target counts as missed.
    const double genRate = gen[m1].pages() / qMax(1e-9, gen[m1].med("genSeconds"));
    const double genRate100k = gen[k100].pages() / qMax(1e-9, gen[k100].med("genSeconds"));
    // Growth from 100,000 KiB at the smallest size to 105,000 KiB at the largest gives 1.05, which
    // is within the limit.
    const double memoryRatio = gen[m1].med("hwmGenKb") / qMax(1.0, gen[k1].med("hwmGenKb"));
    say(QString());
    say(QStringLiteral("- Target >= %1 pages/s: %2 (%3 pages/s at %4 records, %5 at %6).")
            .arg(fixed(GenerationTargetPagesPerSecond))
            .arg(verdict(std::min(genRate, genRate100k) >= GenerationTargetPagesPerSecond))
            .arg(fixed(genRate))
            .arg(thousands(m1))
            .arg(fixed(genRate100k))
            .arg(thousands(k100)));
    say(QStringLiteral("- Target peak memory at %1 within 10 % of %2: %3 (ratio %4).")
            .arg(thousands(m1), thousands(k1))
            .arg(verdict(memoryRatio <= MemoryGrowthLimit))
            .arg(fixed(memoryRatio, 3)));
    say(QString());

    say(QStringLiteral("### 2. Flush into a PDF, %1 records (%2 pages)")
            .arg(thousands(k10))
            .arg(flush.pages()));
    say(QString());
    say(QStringLiteral("| path | runs | median s | pages/s |"));
    say(QStringLiteral("|---|---:|---:|---:|"));
    say(QStringLiteral("| \".Flush\" + \".Close\" into makePdfFilePrinter, drawing threads %1 | %2 "
                       "| %3 | %4 |")
            .arg(threads)
            .arg(flush.count())
            .arg(fixed(flush.med("flushCloseSeconds"), 3))
            .arg(rate(flush.pages(), flush.med("flushCloseSeconds"))));
    say(QStringLiteral("| same pages, readPageFile + renderPage onto one QPdfWriter (one thread) | "
                       "%1 | %2 | %3 |")
            .arg(flush.count())
            .arg(fixed(flush.med("directSeconds"), 3))
            .arg(rate(flush.pages(), flush.med("directSeconds"))));
    say(QStringLiteral("| \".Flush\" + \".Close\", COLVANE_PDF_THREADS=1 | %1 | %2 | %3 |")
            .arg(flushOne.count())
            .arg(fixed(flushOne.med("flushCloseSeconds"), 3))
            .arg(rate(flushOne.pages(), flushOne.med("flushCloseSeconds"))));
    say(QStringLiteral("| same pages, direct, in those one-thread runs | %1 | %2 | %3 |")
            .arg(flushOne.count())
            .arg(fixed(flushOne.med("directSeconds"), 3))
            .arg(rate(flushOne.pages(), flushOne.med("directSeconds"))));
    // Time of the direct way over time of the flush, so larger is better: 0.9 s direct against 1.0
    // s flushed gives 0.9. Both times come from the same child runs, which keeps differences
    // between processes out of the ratio.
    const double flushRatio =
        flush.med("directSeconds") / qMax(1e-9, flush.med("flushCloseSeconds"));
    const double flushRatioOne =
        flushOne.med("directSeconds") / qMax(1e-9, flushOne.med("flushCloseSeconds"));
    say(QString());
    // The verdict rests on the one-thread ratio, because the direct way draws on one thread as
    // well; the ratio with more threads is only reported.
    say(QStringLiteral(
            "- Target flush >= %1 x direct, like for like (one thread each): %2 (ratio %3); "
            "with every drawing thread the ratio is %4.")
            .arg(fixed(FlushTargetRatio, 1), verdict(flushRatioOne >= FlushTargetRatio),
                 fixed(flushRatioOne, 2), fixed(flushRatio, 2)));
    say(QString());

    say(QStringLiteral("### 3. The whole way: first call to a finished PDF"));
    say(QString());
    say(QStringLiteral("| records | pages | Colvane, drawing threads %1: pages/s (s) | Colvane, "
                       "COLVANE_PDF_THREADS=1: pages/s (s) | ReportLab, pageCompression off: "
                       "pages/s (s) | ReportLab, pageCompression on: pages/s (s) | ratio Colvane / "
                       "ReportLab fastest | ratio one thread / ReportLab fastest |")
            .arg(threads));
    say(QStringLiteral("|---:|---:|---:|---:|---:|---:|---:|---:|"));
    // Both start true and are combined over the sizes, so falling short at a single size is enough
    // to miss the target.
    bool manyMet = true;
    bool oneMet = true;
    const auto cell = [](int pages, double seconds) {
        return QStringLiteral("%1 (%2)").arg(rate(pages, seconds), fixed(seconds, 2));
    };
    for (int records : {k10, k100}) {
        const int pages = whole[records].pages();
        const double many = whole[records].med("wholeSeconds");
        const double one = wholeOne[records].med("wholeSeconds");
        const double off = rlOff[records].med("seconds");
        const double on = rlOn[records].med("seconds");
        // The comparison uses ReportLab's better time. A variant without results has the median 0,
        // which the minimum would wrongly choose; the maximum then picks the one that ran. If
        // neither ran, the result is 0, the ratios are 0 and the target is missed.
        const double rlFastest = off > 0 && on > 0 ? std::min(off, on) : std::max(off, on);
        // ReportLab's time over Colvane's for the same records: 6 s against 4 s gives 1.5, which
        // just meets the target.
        const double ratioMany = rlFastest / qMax(1e-9, many);
        const double ratioOne = rlFastest / qMax(1e-9, one);
        manyMet = manyMet && ratioMany >= WholeWayTargetRatio;
        oneMet = oneMet && ratioOne >= WholeWayTargetRatio;
        say(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                .arg(thousands(records))
                .arg(thousands(pages))
                .arg(cell(pages, many), cell(wholeOne[records].pages(), one),
                     cell(rlOff[records].pages(), off), cell(rlOn[records].pages(), on))
                .arg(fixed(ratioMany, 2))
                .arg(fixed(ratioOne, 2)));
    }
    say(QString());
    say(QStringLiteral("- Target whole way >= %1 x ReportLab using the machine's cores: %2 (on one "
                       "thread: %3).")
            .arg(fixed(WholeWayTargetRatio, 1), verdict(manyMet),
                 oneMet ? QStringLiteral("also met") : QStringLiteral("missed")));
    // These phases come from the whole-way children, not from the separate generation and flush
    // series above, so their figures can differ from those tables.
    for (int records : {k10, k100})
        say(QStringLiteral(
                "- Phases at %1 records (median s): generation %2, flush %3 with every drawing "
                "thread, %4 on one; peak RSS after flush + close %5 / %6 MiB.")
                .arg(thousands(records))
                .arg(fixed(whole[records].med("genSeconds"), 3))
                .arg(fixed(whole[records].med("flushSeconds"), 3))
                .arg(fixed(wholeOne[records].med("flushSeconds"), 3))
                .arg(fixed(whole[records].med("hwmEndKb") / 1024, 1))
                .arg(fixed(wholeOne[records].med("hwmEndKb") / 1024, 1)));
    say(QStringLiteral(
            "- Repetitions: %1 runs up to %2 records, %3 at %4, %5 at %6; medians of fresh "
            "processes, repetitions interleaved.")
            .arg(options.reps)
            .arg(thousands(k10))
            .arg(options.largeReps)
            .arg(thousands(k100))
            .arg(options.bigReps)
            .arg(thousands(m1)));
    // The tables are printed even when some runs failed; the list names the affected
    // configurations, and a label appears once for each failed repetition.
    if (!runner.failures().isEmpty()) {
        say(QStringLiteral("- FAILED runs: %1").arg(runner.failures().join(QStringLiteral(", "))));
        return 1;
    }
    return 0;
}

} // namespace colvane::bench
