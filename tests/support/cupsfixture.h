// SPDX-License-Identifier: MIT
#pragma once
// A private CUPS scheduler for tests: its own folder (short, under /tmp, so that the socket
// path stays below the 108-byte limit), listening only on a domain socket in that folder,
// with queues whose backend "capture" copies every job into <folder>/jobs/<job id>.pdf and
// its copies and options (the backend's argv[4] and argv[5]) into <job id>.args.
// Owns the cupsd child process and the folder; both go when the fixture is destroyed.
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace colvane::testing {

// What the scheduler handed the backend for one job.
struct CapturedArguments
{
    int copies = 0;
    QHash<QString, QString> options; // "sides" -> "two-sided-long-edge"; a bare name -> "true"
};

class CupsFixture
{
public:
    CupsFixture() = default;
    ~CupsFixture();
    CupsFixture(const CupsFixture&) = delete;
    CupsFixture& operator=(const CupsFixture&) = delete;

    // Empty when cupsd, lpadmin and friends are installed; otherwise why a test must skip.
    static QString missingTools();

    // Writes the configuration into `folder` (empty: a new private folder under /tmp), starts
    // cupsd and waits until its socket answers. False with error() when it did not start.
    bool start(const QString& folder = {});
    // Kills the scheduler; the folder and the captured jobs stay until destruction.
    void stop();
    bool isRunning() const;
    // SIGSTOP and SIGCONT to the scheduler: a scheduler that accepts connections and never
    // answers, and the same one answering again.
    bool freeze();
    bool thaw();

    QString error() const { return m_error; }
    QString folder() const { return m_folder; }
    // The value for CUPS_SERVER: the path of the scheduler's domain socket.
    QString serverPath() const;
    // The scheduler's error log, for diagnostics.
    QString log() const;

    // Queue administration through the scheduler; false with error() when refused.
    bool addQueue(const QString& name);
    // A queue whose printer prints both sides ("sides"), in colour, on A4 and US Letter and
    // from the paper sources "top" and "bottom".
    bool addDuplexQueue(const QString& name);
    // lpoptions -p destination -o option...: an instance ("office/duplex") or the
    // destination's own defaults, kept in clientFolder().
    bool addInstance(const QString& destination, const QStringList& options);
    // The client settings (lpoptions) of the tools the fixture runs; useClientFolder() points
    // this process's HOME and CUPS_SERVERROOT there, before libcups first reads them.
    QString clientFolder() const;
    void useClientFolder() const;
    static CapturedArguments capturedArguments(const QString& jobFile);

    bool setDefaultQueue(const QString& name);
    bool rejectJobs(const QString& name);
    bool stopQueue(const QString& name);
    bool deleteQueue(const QString& name);

    // The next captured job file not returned before, waiting up to `timeoutMs`; empty when
    // none arrived in time.
    QString waitForJobFile(int timeoutMs = 60000);
    // Every job file captured so far, in job order.
    QStringList capturedJobFiles() const;

private:
    bool writeConfiguration();
    bool runTool(const QString& program, const QStringList& arguments);
    bool waitForSocket(int timeoutMs);

    std::unique_ptr<QTemporaryDir> m_ownFolder;
    QString m_folder;
    std::unique_ptr<QProcess> m_cupsd;
    QSet<QString> m_returnedJobs;
    QString m_error;
};

} // namespace colvane::testing
