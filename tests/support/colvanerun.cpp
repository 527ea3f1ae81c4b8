// SPDX-License-Identifier: MIT
#include "support/colvanerun.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace colvane::testing {

namespace {
// Runs the colvane-run program as a child process and gathers its exit code, output and errors.
// startColvaneRun launches it in an adjusted environment and feeds it the script; finishColvaneRun
// waits and fills the result. The process object carries the state between the two, including a
// failed start, which is reported only in the second step.
constexpr int StartTimeoutMs = 60000;
constexpr int FinishTimeoutMs = 300000;
} // namespace

QString colvaneRunPath()
{
    return QStringLiteral(COLVANE_RUN_PATH);
}

std::unique_ptr<QProcess> startColvaneRun(const QStringList& arguments, const QByteArray& script,
                                          const ColvaneRunFolders& folders,
                                          const std::function<void()>& inChild)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(folders.work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.runtime);
    env.insert(QStringLiteral("CUPS_SERVER"), folders.cupsServer);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process->setProcessEnvironment(env);
    if (inChild)
        process->setChildProcessModifier(inChild);
    // The modifier and environment have to be set before this call, since they apply when the
    // child is created.
    process->start(colvaneRunPath(), arguments);
    if (process->waitForStarted(StartTimeoutMs)) {
        process->write(script);
        // Closing the channel gives the child end of file once the script is written; a child
        // reading to the end of its input would otherwise wait on.
        process->closeWriteChannel();
    }
    return process;
}

ColvaneRunResult finishColvaneRun(QProcess& process)
{
    ColvaneRunResult result;
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart) {
        result.errors = process.errorString();
        return result;
    }
    // After the five minutes the child is killed and waited for, so that no process is left
    // behind. Output collected so far is dropped in favour of the message.
    if (!process.waitForFinished(FinishTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("colvane-run did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.events =
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

ColvaneRunResult runColvaneRun(const QStringList& arguments, const QByteArray& script,
                               const ColvaneRunFolders& folders)
{
    const std::unique_ptr<QProcess> process = startColvaneRun(arguments, script, folders);
    return finishColvaneRun(*process);
}

} // namespace colvane::testing
