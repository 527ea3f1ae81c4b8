// colvane-run: the batch driver. Runs a script of builder calls (JSON Lines) without a
// display and prints every event a person would have seen or answered as a JSON line.
#include "engine/pagesearch.h"
#include "engine/pagestore.h"
#include "platform/clock.h"
#include "printing/printers.h"
#include "report/colvane.h"
#include "tools/eventwriter.h"
#include "tools/recordingprinter.h"
#include "tools/runoptions.h"
#include "tools/scriptline.h"
#include "ui/scriptedui.h"
#include "ui/uiport.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace colvane;

namespace {
constexpr int ExitUsage = 2;

void printError(const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

std::function<std::shared_ptr<PrinterPort>()> printerFactory(const RunOptions& options)
{
    if (!options.cupsPrinter.isEmpty())
        return [name = options.cupsPrinter] { return makeCupsPrinter(name); };
    if (!options.pdfFile.isEmpty())
        return [path = QFileInfo(options.pdfFile).absoluteFilePath()] {
            return makePdfFilePrinter(path);
        };
    installDefaultPrinterFactory();
    return [] { return makeDefaultPrinter(); };
}

// The scripted preview that first finds a text on its pages, as a person would in the
// preview's find bar: one event per match, then the count.
class FindingUiPort : public ScriptedUiPort
{
public:
    explicit FindingUiPort(FindOptions options) : m_options(std::move(options)) {}

    PreviewResult preview(const PageQueue& queue) override
    {
        if (!m_options.text.isEmpty()) {
            int matches = 0;
            int unreadable = 0;
            for (int page = 1; page <= queue.count(); ++page) {
                const Result<PageDescription> description = readPageFile(queue.pageFile(page));
                if (!description) {
                    ++unreadable;
                    continue;
                }
                for (const TextMatch& match : findOnPage(description.value(), m_options)) {
                    const QRectF box = matchBoxMm(description.value(), match);
                    const auto mm = [](double v) { return std::round(v * 100.0) / 100.0; };
                    record({{QStringLiteral("event"), QStringLiteral("find")},
                            {QStringLiteral("page"), page},
                            {QStringLiteral("box"), QJsonArray{mm(box.x()), mm(box.y()),
                                                               mm(box.width()), mm(box.height())}},
                            {QStringLiteral("text"), description->texts.at(match.text).text}});
                    ++matches;
                }
            }
            QJsonObject count{{QStringLiteral("event"), QStringLiteral("find-count")},
                              {QStringLiteral("find"), m_options.text},
                              {QStringLiteral("matches"), matches}};
            if (unreadable > 0)
                count.insert(QStringLiteral("unreadable-pages"), unreadable);
            record(count);
        }
        return ScriptedUiPort::preview(queue);
    }

private:
    FindOptions m_options;
};

// Runs every line of `input`; returns the exit status.
int runScript(std::istream& input)
{
    std::string raw;
    for (int lineNumber = 1; std::getline(input, raw); ++lineNumber) {
        QByteArray line = QByteArray::fromStdString(raw);
        if (lineNumber == 1 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        const ScriptLine parsed = parseScriptLine(line);
        if (parsed.kind == ScriptLine::Kind::Malformed) {
            printError(QStringLiteral("line %1: %2").arg(lineNumber).arg(parsed.why));
            return ExitUsage;
        }
        if (parsed.kind == ScriptLine::Kind::Call)
            Colvane(parsed.call.method, parsed.call.param2, parsed.call.param3);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const Result<RunOptions> parsed = parseRunOptions(arguments);
    if (!parsed) {
        printError(
            QStringLiteral("colvane-run: %1\nTry \"colvane-run --help\".").arg(parsed.error()));
        return ExitUsage;
    }
    const RunOptions& options = parsed.value();
    if (options.help) {
        const QByteArray usage = usageText().toLocal8Bit();
        std::fwrite(usage.constData(), 1, size_t(usage.size()), stdout);
        return 0;
    }

    std::ifstream file;
    if (!options.scriptFile.isEmpty()) {
        file.open(QFile::encodeName(options.scriptFile).toStdString());
        if (!file.is_open() || QFileInfo(options.scriptFile).isDir()) {
            printError(QStringLiteral("colvane-run: the script %1 cannot be read")
                           .arg(options.scriptFile));
            return ExitUsage;
        }
    }
    if (!options.pagesFolder.isEmpty() && !QDir().mkpath(options.pagesFolder)) {
        printError(QStringLiteral("colvane-run: the page folder %1 cannot be created")
                       .arg(options.pagesFolder));
        return ExitUsage;
    }
    if (!options.pagesFolder.isEmpty()) {
        const Status own =
            PageStore::checkKeptFolder(QFileInfo(options.pagesFolder).absoluteFilePath());
        if (!own) {
            printError(QStringLiteral("colvane-run: ") + own.message);
            return ExitUsage;
        }
    }

    // Drawing PDF pages needs fonts but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication application(qtArgc, qtArgv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    if (options.now.isValid())
        setFixedNow(options.now);

    EventWriter writer(stdout);
    FindingUiPort port(
        FindOptions{options.findText, options.findMatchCase, options.findWholeWords});
    port.setPrinterSelectionAnswer(options.acceptPrinterSelection);
    port.setPreviewAnswer(options.printInPreview ? ScriptedUiPort::PreviewAnswer::Print
                                                 : ScriptedUiPort::PreviewAnswer::Exit);
    port.setEventSink([&writer](const QJsonObject& event) { writer.write(event); });
    installUi(&port);

    initialiseReportBuilder();
    if (!options.pagesFolder.isEmpty())
        setKeptPagesFolder(QFileInfo(options.pagesFolder).absoluteFilePath());
    setNotifyProcedure(
        [&port](const QString& procedure, const QString& report, const QString& outcome) {
            port.record({{QStringLiteral("event"), QStringLiteral("notify")},
                         {QStringLiteral("texts"), QJsonArray{procedure, report, outcome}}});
        });
    setCurrentPrinter(std::make_shared<RecordingPrinter>(
        printerFactory(options), [&port](const QJsonObject& event) { port.record(event); }));

    const int status = options.scriptFile.isEmpty() ? runScript(std::cin) : runScript(file);

    // A run the script left open is closed; a job it completes is still reported.
    shutdownReportBuilder();
    setNotifyProcedure({});
    setCurrentPrinter(nullptr);
    installUi(nullptr);
    return status;
}
