// SPDX-License-Identifier: MIT
// colvane-run: the batch driver, built on the public C API only. Runs a script of builder
// calls (JSON Lines) without a display and prints every event a person would have seen or
// answered as a JSON line, as it happens.
#include "tools/runoptions.h"
#include "tools/scriptline.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <colvane/colvane.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace colvane;

namespace {
constexpr int ExitPrinted = 0;
constexpr int ExitPrintFailed = 1;
constexpr int ExitUsage = 2;

void printError(const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void printText(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Each event on its own line, whole even when a warning comes from another thread, flushed
// at once so that a reader sees it as it happens.
void writeEvent(const char* eventJson, void*)
{
    flockfile(stdout);
    std::fputs(eventJson, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}

// Qt's warnings as "warning" events among the others (on whichever thread Qt warns).
void writeWarning(const char* text, void*)
{
    const QByteArray event =
        QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("warning")},
                                  {QStringLiteral("text"), QString::fromUtf8(text)}})
            .toJson(QJsonDocument::Compact);
    writeEvent(event.constData(), nullptr);
}

// Applies the options to the library; false (with the message printed) when one is refused.
bool applyOptions(const RunOptions& options)
{
    const auto refused = [](int status) {
        if (status == COLVANE_OK)
            return false;
        printError(QStringLiteral("colvane-run: %1").arg(QString::fromUtf8(colvane_last_error())));
        return true;
    };
    colvane_set_answers(options.acceptPrinterSelection ? COLVANE_ACCEPT : COLVANE_CANCEL,
                        options.printInPreview ? COLVANE_PRINT : COLVANE_EXIT);
    if (!options.cupsPrinter.isEmpty() &&
        refused(colvane_set_printer(options.cupsPrinter.toUtf8().constData())))
        return false;
    if (!options.pdfFile.isEmpty() &&
        refused(colvane_set_pdf_file(options.pdfFile.toUtf8().constData())))
        return false;
    for (const auto& [name, value] : options.library)
        if (refused(colvane_set_option(name.toUtf8().constData(), value.toUtf8().constData())))
            return false;
    return true;
}

// The lines of the script (each with its '\n', as getline gives them), read in blocks with
// read(2), which returns what a pipe holds at once: a program that writes one line and waits
// for its events gets them. Each byte is searched for the line end once, and a line longer
// than MaxScriptLineBytes is refused before more of it is read.
class LineReader
{
public:
    enum class Got { Line, End, TooLong };

    explicit LineReader(int fd) : m_fd(fd), m_buffer(BlockBytes) {}

    // The next line, valid until the next call.
    Got next(const char*& line, size_t& length)
    {
        for (;;) {
            const char* start = m_buffer.data() + m_begin;
            const size_t held = m_end - m_begin;
            if (const void* newline = std::memchr(start + m_searched, '\n', held - m_searched)) {
                line = start;
                length = size_t(static_cast<const char*>(newline) - start) + 1;
                m_begin += length;
                m_searched = 0;
                const size_t ending = length >= 2 && line[length - 2] == '\r' ? 2 : 1;
                return length - ending > MaxScriptLineBytes ? Got::TooLong : Got::Line;
            }
            m_searched = held;
            if (held > MaxScriptLineBytes)
                return Got::TooLong;
            if (m_atEnd) {
                line = start;
                length = held;
                m_begin = m_end;
                m_searched = 0;
                return held > 0 ? Got::Line : Got::End;
            }
            if (m_end == m_buffer.size()) {
                if (m_begin > 0) { // the start of the line moves to the front
                    std::memmove(m_buffer.data(), start, held);
                    m_begin = 0;
                    m_end = held;
                } else { // a line longer than the buffer grows it, up to the limit and its end
                    m_buffer.resize(std::min(m_buffer.size() * 2, MaxScriptLineBytes + 2));
                }
            }
            ssize_t got;
            do
                got = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
            while (got < 0 && errno == EINTR);
            if (got <= 0)
                m_atEnd = true; // the end, or a read error: what was read is run
            else
                m_end += size_t(got);
        }
    }

private:
    static constexpr size_t BlockBytes = 64 * 1024;
    int m_fd;
    std::vector<char> m_buffer;
    size_t m_begin = 0, m_end = 0; // the bytes not handed out yet
    size_t m_searched = 0;         // of those, the ones known to hold no line end
    bool m_atEnd = false;
};

// True when `called`, the status of a ".Open", says the report was not opened at all: the
// stop texts "The report could not be opened: ..." (its page folder in use by another run,
// or not usable) and "The report form could not be loaded: ..." of the builder. Nothing of
// that run is printed, whatever the script asks next.
bool openRefused(const char* method, int called)
{
    if (called != COLVANE_STOPPED || !method ||
        QString::fromUtf8(method).trimmed().compare(QLatin1String(".Open"), Qt::CaseInsensitive))
        return false;
    const QString why = QString::fromUtf8(colvane_last_error());
    return why.startsWith(QLatin1String("The report could not be opened: ")) ||
           why.startsWith(QLatin1String("The report form could not be loaded: "));
}

// Runs every line of `input`; returns the exit status.
int runScript(FILE* input, bool strict)
{
    ScriptLineParser parser;
    LineReader reader(fileno(input));
    int status = ExitPrinted;
    const char* line = nullptr;
    size_t length = 0;
    for (long lineNumber = 1;; ++lineNumber) {
        const LineReader::Got got = reader.next(line, length);
        if (got == LineReader::Got::End)
            break;
        if (got == LineReader::Got::TooLong) {
            printError(QStringLiteral("line %1: the line is longer than %2 bytes, the longest a "
                                      "script line may be")
                           .arg(lineNumber)
                           .arg(qulonglong(MaxScriptLineBytes)));
            status = ExitUsage;
            break;
        }
        if (lineNumber == 1 && length >= 3 && std::equal(line, line + 3, "\xEF\xBB\xBF")) {
            line += 3;
            length -= 3;
        }
        const ScriptLineParser::Kind kind = parser.parse(line, length);
        if (kind == ScriptLineParser::Kind::Malformed) {
            printError(QStringLiteral("line %1: %2").arg(lineNumber).arg(parser.why()));
            status = ExitUsage;
            break;
        }
        if (kind != ScriptLineParser::Kind::Call)
            continue;
        const int called = colvane_call(parser.item(0), parser.item(1), parser.item(2));
        if (called == COLVANE_PRINT_FAILED) {
            status = ExitPrintFailed;
        } else if (called == COLVANE_STOPPED && strict) {
            printError(QStringLiteral("line %1: %2 (--strict ends the script here)")
                           .arg(lineNumber)
                           .arg(QString::fromUtf8(colvane_last_error())));
            status = ExitUsage;
            break;
        } else if (openRefused(parser.item(0), called)) {
            status = ExitPrintFailed; // a run refused prints nothing it is asked to
        }
    }
    return status;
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
        printText(usageText());
        return ExitPrinted;
    }
    if (options.version) {
        printText(QStringLiteral("colvane-run %1\n").arg(QLatin1String(colvane_version())));
        return ExitPrinted;
    }
    if (options.dumpForm) {
        printText(QString::fromUtf8(colvane_builtin_form()));
        return ExitPrinted;
    }

    FILE* input = stdin;
    if (!options.scriptFile.isEmpty()) {
        errno = EISDIR;
        input = QFileInfo(options.scriptFile).isDir()
                    ? nullptr
                    : std::fopen(QFile::encodeName(options.scriptFile).constData(), "r");
        if (!input) {
            printError(QStringLiteral("colvane-run: the script %1 cannot be read: %2")
                           .arg(options.scriptFile, QString::fromLocal8Bit(std::strerror(errno))));
            return ExitUsage;
        }
    }

    colvane_set_log_callback(&writeWarning, nullptr);
    if (colvane_init(COLVANE_HEADLESS) != COLVANE_OK) {
        printError(QStringLiteral("colvane-run: %1").arg(QString::fromUtf8(colvane_last_error())));
        return ExitUsage;
    }
    colvane_set_event_callback(&writeEvent, nullptr);
    int status = applyOptions(options)
                     ? runScript(input, options.value("strict") == QLatin1String("1"))
                     : ExitUsage;
    // A run the script left open is closed; a job it completes is still reported.
    if (colvane_shutdown() == COLVANE_PRINT_FAILED && status == ExitPrinted)
        status = ExitPrintFailed;
    if (input != stdin)
        std::fclose(input);
    return status;
}
