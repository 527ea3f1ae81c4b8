// SPDX-License-Identifier: MIT
#include "e2e/e2eenvironment.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace colvane::testing {

namespace {
constexpr int ToolTimeoutMs = 60000;

QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess tool;
    // A program that cannot be started needs no case of its own: waitForFinished() then returns
    // false, and *ok with it.
    tool.start(program, arguments);
    *ok = tool.waitForFinished(ToolTimeoutMs) && tool.exitStatus() == QProcess::NormalExit &&
          tool.exitCode() == 0;
    // The output is returned after a failure too, so callers have to look at *ok first.
    return tool.readAllStandardOutput();
}
} // namespace

// Stops at the first step that fails and leaves the reason in m_why. Variables already set stay
// set.
bool E2eEnvironment::start()
{
    if (!m_runtimeFolder.isValid()) {
        m_why = QStringLiteral("cannot create a runtime folder: ") + m_runtimeFolder.errorString();
        return false;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeFolder.path()));
    if (const QString missing = CupsFixture::missingTools(); !missing.isEmpty()) {
        m_why = missing;
        return false;
    }
    if (!m_cups.start()) {
        m_why = QStringLiteral("the private CUPS scheduler did not start: ") + m_cups.error();
        return false;
    }
    // Set only once the scheduler has started, because clients find it through this path.
    qputenv("CUPS_SERVER", QFile::encodeName(m_cups.serverPath()));
    // The queues are added before they are set to reject or made the default. The chain ends at
    // the first refusal, so error() is read right after the call that failed.
    if (!m_cups.addQueue(CaptureQueue) || !m_cups.addDuplexQueue(DuplexQueue) ||
        !m_cups.addQueue(RefusingQueue) || !m_cups.rejectJobs(RefusingQueue) ||
        !m_cups.setDefaultQueue(CaptureQueue)) {
        m_why = QStringLiteral("the private CUPS scheduler refused its queues: ") + m_cups.error();
        return false;
    }
    return true;
}

QString missingPopplerTools()
{
    for (const char* tool : {"pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 not installed (poppler-utils); scripts/setup.sh installs it")
                .arg(QString::fromLatin1(tool));
    return {};
}

// The "-" sends the text to standard output, which runTool() returns. An empty result can mean a
// failure or a PDF without text.
QString pdfLayoutText(const QString& path)
{
    bool ok = false;
    const QByteArray text = runTool(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-layout"), path, QStringLiteral("-")}, &ok);
    return ok ? QString::fromUtf8(text) : QString();
}

bool pdfPageToPng(const QString& pdfPath, const QString& pngPath, int dpi)
{
    // pdftoppm adds ".png" to the name itself: for "out/page.png" it is given "out/page" and
    // writes "out/page.png". With -singlefile it adds no page number.
    QString stem = pngPath;
    if (stem.endsWith(QLatin1String(".png")))
        stem.chop(4);
    bool ok = false;
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"),
             QStringLiteral("1"), QStringLiteral("-r"), QString::number(dpi), pdfPath, stem},
            &ok);
    // A pngPath without the ending ".png" fails here unless such a file already exists, as the
    // tool wrote to another name.
    return ok && QFile::exists(pngPath);
}

} // namespace colvane::testing
