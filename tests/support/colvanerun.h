// SPDX-License-Identifier: MIT
#pragma once
// colvane-run started as a child process for tests: the script written to its standard
// input, its standard output split into event lines, its standard error kept whole. The
// child gets the folders given (working folder, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, which Qt
// wants owner-only) and CUPS_SERVER; QT_QPA_PLATFORM is removed, as the driver picks the
// offscreen platform itself.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;

namespace colvane::testing {

struct ColvaneRunFolders
{
    QString work;
    QString config;
    QString runtime;
    QString cupsServer; // a socket path or host; one that does not exist means no CUPS
};

struct ColvaneRunResult
{
    int exitCode = -1;  // -1 when it did not start, crashed or did not finish
    QStringList events; // standard output lines, empty ones left out
    QString errors;     // standard error, or why the run did not happen
};

// The colvane-run of this build.
QString colvaneRunPath();

ColvaneRunResult runColvaneRun(const QStringList& arguments, const QByteArray& script,
                               const ColvaneRunFolders& folders);

// The same in two steps, so that several runs go at once: startColvaneRun starts the child
// and writes its script (`inChild`, when given, runs in the child before colvane-run starts,
// as for setrlimit); finishColvaneRun waits for its exit and collects what it said.
std::unique_ptr<QProcess> startColvaneRun(const QStringList& arguments, const QByteArray& script,
                                          const ColvaneRunFolders& folders,
                                          const std::function<void()>& inChild = {});
ColvaneRunResult finishColvaneRun(QProcess& process);

} // namespace colvane::testing
