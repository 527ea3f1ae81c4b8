// SPDX-License-Identifier: MIT
// Fuzz target: script lines through colvane-run's line parser into the builder's dispatch.
// Each input is a script (lines split at '\n'). Properties: the one-pass reader and the full
// JSON parser agree on every line (kind, items byte for byte, reason); every call the line
// gives runs through Colvane without a crash; the builder ends every input idle.
// Built with clang -fsanitize=fuzzer,address,undefined and linked with colvane_report,
// colvane_printing and colvane_ui, from the repository root as include path.
#include "report/colvane.h"
#include "tools/scriptline.h"
#include "ui/scriptedui.h"
#include "ui/uiport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace colvane;

namespace {
struct Harness
{
    Harness()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
        static int argc = 1;
        static char name[] = "fuzz_scriptline";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        QDir::setCurrent(dir.path());
        port.setKeepEvents(false);
        port.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Exit); // nothing is printed
        installUi(&port);
        initialiseReportBuilder();
    }

    QTemporaryDir dir;
    std::unique_ptr<QGuiApplication> app;
    ScriptedUiPort port;
};

void checkAgreement(const char* line, size_t size)
{
    ScriptLineParser fast;
    ScriptLineParser slow;
    const auto kind = fast.parse(line, size);
    // The full parser sees the line after the same trimming and skip rules.
    if (slow.parseSlowly(line, size) != kind)
        std::abort();
    if (kind == ScriptLineParser::Kind::Malformed && fast.why() != slow.why())
        std::abort();
    if (kind != ScriptLineParser::Kind::Call)
        return;
    for (int i = 0; i < 3; ++i) {
        if ((fast.item(i) == nullptr) != (slow.item(i) == nullptr))
            std::abort();
        if (fast.item(i) && (fast.itemSize(i) != slow.itemSize(i) ||
                             std::memcmp(fast.item(i), slow.item(i), fast.itemSize(i)) != 0))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness harness;
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    ScriptLineParser parser;
    int calls = 0;
    while (text < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        if (!lineEnd)
            lineEnd = end;
        const size_t length = size_t(lineEnd - text);
        checkAgreement(text, length);
        if (parser.parse(text, length) == ScriptLineParser::Kind::Call && ++calls <= 64) {
            const auto item = [&parser](int i) -> std::optional<QString> {
                if (!parser.item(i))
                    return std::nullopt;
                return QString::fromUtf8(parser.item(i), qsizetype(parser.itemSize(i)));
            };
            // Lines beyond 64 calls are parsed only, so that one input stays fast.
            Colvane(*item(0), item(1), item(2));
        }
        text = lineEnd + 1;
    }
    Colvane(QStringLiteral(".Close"));
    return 0;
}
