// SPDX-License-Identifier: MIT
#include "support/cupsfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace colvane::testing {

namespace {

// Runs a private CUPS scheduler in a folder of its own and catches the jobs printed to it as
// files. start() writes the configuration, launches cupsd and waits until its Unix socket accepts
// connections; after that queues can be added with the CUPS command-line tools. Those queues print
// to a small shell backend that drops each job into the jobs folder, where waitForJobFile and
// capturedArguments pick it up. All paths derive from m_folder, and failing steps leave their
// reason in m_error.
constexpr int StartTimeoutMs = 60000;
constexpr int ToolTimeoutMs = 60000;

const QStringList RequiredTools = {QStringLiteral("cupsd"), QStringLiteral("lpadmin"),
                                   QStringLiteral("cupsreject"), QStringLiteral("cupsdisable")};
// Linked into the private server folder as whole directories. The backend folder is missing here
// because it has to be a real directory that can take the capture script too.
const QStringList SystemServerBinFolders = {QStringLiteral("filter"),  QStringLiteral("cgi-bin"),
                                            QStringLiteral("daemon"),  QStringLiteral("driver"),
                                            QStringLiteral("monitor"), QStringLiteral("notifier")};
const QString SystemServerBin = QStringLiteral("/usr/lib/cups");

// Copies the job (argv[6], or standard input) to <folder of the device URI>/<job id>.pdf,
// through a hidden part file, so that a file under its final name is always complete.
const char CaptureBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Job capture for tests"'
  exit 0
fi
dir="${DEVICE_URI#capture:}"
part="$dir/.$1.part"
if [ $# -ge 6 ]; then
  cat -- "$6" > "$part" || exit 1
else
  cat > "$part" || exit 1
fi
printf 'copies=%s\n%s\n' "$4" "$5" > "$dir/.$1.args" || exit 1
mv -f -- "$dir/.$1.args" "$dir/$1.args" || exit 1
mv -f -- "$part" "$dir/$1.pdf" || exit 1
exit 0
)";

// A printer that prints both sides, in colour, from two trays; the PDF reaches the backend
// unchanged.
const char DuplexPpd[] = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "DUPLEX.PPD"
*Manufacturer: "Test"
*Product: "(Duplex)"
*ModelName: "Test Duplex"
*ShortNickName: "Test Duplex"
*NickName: "Test Duplex"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/US Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
*OpenUI *Duplex/2-Sided Printing: PickOne
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*OpenUI *InputSlot/Paper Source: PickOne
*DefaultInputSlot: Upper
*InputSlot Upper/Upper Tray: "<</MediaPosition 0>>setpagedevice"
*InputSlot Lower/Lower Tray: "<</MediaPosition 1>>setpagedevice"
*CloseUI: *InputSlot
)ppd";

// Searches just these folders and not PATH, as the sbin ones are often absent from an ordinary
// user's PATH. The result is empty when the tool is in none of them.
QString findTool(const QString& name)
{
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                           QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

// A short write counts as failure. The flush is part of the check because QFile buffers, and an
// error such as a full disk could otherwise surface only on closing, where nobody looks.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// "12.pdf" gives 12; a name that is not a number gives 0 and so sorts to the front.
int jobIdOf(const QString& fileName)
{
    return QFileInfo(fileName).completeBaseName().toInt();
}

} // namespace

// The destructor's body runs before the members are destroyed, so the scheduler has ended by the
// time a temporary folder of ours is removed.
CupsFixture::~CupsFixture()
{
    stop();
}

QString CupsFixture::missingTools()
{
    QStringList missing;
    for (const QString& tool : RequiredTools)
        if (findTool(tool).isEmpty())
            missing.append(tool);
    if (!missing.isEmpty())
        return QStringLiteral("CUPS tools not installed (%1); scripts/setup.sh installs them")
            .arg(missing.join(QStringLiteral(", ")));
    if (!QFileInfo(SystemServerBin + QStringLiteral("/filter")).isDir())
        return QStringLiteral("%1 has no CUPS filters; scripts/setup.sh installs them")
            .arg(SystemServerBin);
    return {};
}

QString CupsFixture::serverPath() const
{
    return m_folder + QStringLiteral("/cups.sock");
}

bool CupsFixture::isRunning() const
{
    return m_cupsd && m_cupsd->state() != QProcess::NotRunning;
}

QString CupsFixture::log() const
{
    QFile file(m_folder + QStringLiteral("/log/error_log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// On failure returns false with the reason in m_error. Calling it again ends the earlier scheduler
// first, while m_folder still names that scheduler's folder, and forgets which jobs were already
// handed out.
bool CupsFixture::start(const QString& folder)
{
    stop();
    m_error.clear();
    m_returnedJobs.clear();
    if (const QString missing = missingTools(); !missing.isEmpty()) {
        m_error = missing;
        return false;
    }
    // Without a folder from the caller a temporary one is made directly under /tmp, which keeps
    // the socket path short. Assigning a new one deletes the folder of an earlier start; a folder
    // given by the caller is never deleted here.
    if (folder.isEmpty()) {
        m_ownFolder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/cvcups-XXXXXX"));
        if (!m_ownFolder->isValid()) {
            m_error =
                QStringLiteral("cannot create a folder under /tmp: ") + m_ownFolder->errorString();
            return false;
        }
        m_folder = m_ownFolder->path();
    } else {
        m_folder = QDir(folder).absolutePath();
    }
    // The limit is in bytes, hence the UTF-8 size, and the >= leaves room for the terminating
    // zero. On Linux sun_path has 108 bytes, so a path of 107 still passes. waitForSocket relies
    // on this check when it copies the path.
    if (serverPath().toUtf8().size() >= int(sizeof(sockaddr_un::sun_path))) {
        m_error = QStringLiteral("socket path too long for a domain socket: ") + serverPath();
        return false;
    }
    if (!writeConfiguration())
        return false;

    m_cupsd = std::make_unique<QProcess>();
    m_cupsd->setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd->setStandardOutputFile(m_folder + QStringLiteral("/log/cupsd.out"));
    // The scheduler goes with the test process, however that ends.
    m_cupsd->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -f cupsd stays in the foreground and remains our direct child. The process id used by
    // freeze, thaw and stop is therefore the scheduler's own; a cupsd that put itself into the
    // background would leave them with a dead parent.
    m_cupsd->start(findTool(QStringLiteral("cupsd")),
                   {QStringLiteral("-f"), QStringLiteral("-c"),
                    m_folder + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                    m_folder + QStringLiteral("/cups-files.conf")});
    if (!m_cupsd->waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("cupsd did not start: ") + m_cupsd->errorString();
        m_cupsd.reset();
        return false;
    }
    // A started process need not be listening yet, so queues can be added only after a connection
    // has succeeded.
    if (!waitForSocket(StartTimeoutMs)) {
        QFile out(m_folder + QStringLiteral("/log/cupsd.out"));
        // Both the console output and the error log go into the message, since a configuration
        // error may show up before the log is open.
        const QString output =
            out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString();
        m_error = QStringLiteral("the scheduler did not answer on %1\n%2%3")
                      .arg(serverPath(), output, log());
        stop();
        return false;
    }
    return true;
}

// Lays out the folder tree, the helper links, the capture backend and the two configuration files.
// It needs m_folder set and has to run before cupsd starts, which reads all of this.
bool CupsFixture::writeConfiguration()
{
    QDir root(m_folder);
    for (const char* sub : {"spool", "tmp", "cache", "state", "log", "jobs", "serverbin/backend"}) {
        if (!root.mkpath(QString::fromLatin1(sub))) {
            m_error =
                QStringLiteral("cannot create %1 in %2").arg(QString::fromLatin1(sub), m_folder);
            return false;
        }
    }
    // The system's helpers, by link; backends one by one, so that ours can join them.
    for (const QString& sub : SystemServerBinFolders) {
        const QString target = SystemServerBin + QLatin1Char('/') + sub;
        // Helper folders that the system lacks are skipped. The result of link() is not checked:
        // in a folder used before, the link already exists and stays as it is.
        if (QFileInfo(target).isDir())
            QFile::link(target, root.filePath(QStringLiteral("serverbin/") + sub));
    }
    const QDir systemBackends(SystemServerBin + QStringLiteral("/backend"));
    for (const QFileInfo& backend :
         systemBackends.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        QFile::link(backend.absoluteFilePath(),
                    root.filePath(QStringLiteral("serverbin/backend/") + backend.fileName()));

    // A backend of mode 0700 runs as root, one of 0755 as the unprivileged user, which then
    // needs to write into the jobs folder.
    const QString capture = root.filePath(QStringLiteral("serverbin/backend/capture"));
    const bool asRoot = ::geteuid() == 0;
    QFileDevice::Permissions mode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Without root the script also gets read and execute rights for group and others, 0755 in all;
    // as root it keeps 0700.
    if (!asRoot)
        mode |= QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                QFileDevice::ExeOther;
    if (!writeFile(capture, CaptureBackend) || !QFile::setPermissions(capture, mode)) {
        m_error = QStringLiteral("cannot write the capture backend ") + capture;
        return false;
    }
    if (!asRoot)
        QFile::setPermissions(root.filePath(QStringLiteral("jobs")),
                              QFileDevice::Permissions(0x7777));

    // The default applies only when the variable is unset. The level decides how much log() can
    // return.
    const QString logLevel = qEnvironmentVariable("COLVANE_CUPS_LOGLEVEL", QStringLiteral("warn"));
    // The socket is the only address listened on, so no network port is opened and a system
    // scheduler can run alongside. The open policy lets the test's user manage queues without a
    // password. The two-argument arg() fills both places in one pass, so a percent sign in the
    // path is not mistaken for a marker.
    const QByteArray cupsd =
        QStringLiteral("Listen %1\n"
                       "Browsing No\n"
                       "BrowseLocalProtocols none\n"
                       "WebInterface No\n"
                       "LogLevel %2\n"
                       "DefaultAuthType None\n"
                       "DefaultPolicy default\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  "
                       "</Limit>\n</Policy>\n")
            .arg(serverPath(), logLevel)
            .toUtf8();
    // One arg() call replaces each %1. With the folder /tmp/x the error log becomes
    // /tmp/x/log/error_log, the file that log() reads, and the helpers are taken from
    // /tmp/x/serverbin.
    const QByteArray files = QStringLiteral("ServerRoot %1\n"
                                            "RequestRoot %1/spool\n"
                                            "TempDir %1/tmp\n"
                                            "CacheDir %1/cache\n"
                                            "StateDir %1/state\n"
                                            "ServerBin %1/serverbin\n"
                                            "ErrorLog %1/log/error_log\n"
                                            "AccessLog %1/log/access_log\n"
                                            "PageLog %1/log/page_log\n")
                                 .arg(m_folder)
                                 .toUtf8();
    if (!writeFile(root.filePath(QStringLiteral("cupsd.conf")), cupsd) ||
        !writeFile(root.filePath(QStringLiteral("cups-files.conf")), files)) {
        m_error = QStringLiteral("cannot write the scheduler's configuration in ") + m_folder;
        return false;
    }
    return true;
}

// Tries to connect every 20 ms until it succeeds, the process is seen to be gone, or the time is
// up. The connection serves only as a probe and is closed at once.
bool CupsFixture::waitForSocket(int timeoutMs)
{
    const QByteArray path = serverPath().toUtf8();
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!isRunning())
            return false;
        // Each attempt takes a new socket, because POSIX leaves the state of a socket unspecified
        // after a failed connect.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // start() has checked that the path fits, and the zero-initialised address supplies
            // the terminator.
            std::copy(path.begin(), path.end(), address.sun_path);
            const bool connected =
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected)
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

// SIGSTOP cannot be caught, so the scheduler halts wherever it is. Its socket stays open: clients
// can still connect but get no answer until thaw(), which lets a test see a server that hangs.
bool CupsFixture::freeze()
{
    return isRunning() && ::kill(pid_t(m_cupsd->processId()), SIGSTOP) == 0;
}

bool CupsFixture::thaw()
{
    return isRunning() && ::kill(pid_t(m_cupsd->processId()), SIGCONT) == 0;
}

// Does nothing when no scheduler was started. The folder is left in place, so the log and captured
// jobs can still be read afterwards.
void CupsFixture::stop()
{
    thaw(); // a frozen scheduler cannot end

    if (!m_cupsd)
        return;
    // SIGTERM first, so that cupsd can shut down in order; SIGKILL follows only if it is still
    // there after a minute.
    if (m_cupsd->state() != QProcess::NotRunning) {
        m_cupsd->terminate();
        if (!m_cupsd->waitForFinished(ToolTimeoutMs)) {
            m_cupsd->kill();
            m_cupsd->waitForFinished(ToolTimeoutMs);
        }
    }
    m_cupsd.reset();
}

// Runs one CUPS tool against the private scheduler and succeeds only on a normal exit with code 0.
// The environment and -h both name our socket, so a system scheduler is not touched. HOME and
// CUPS_SERVERROOT point into the client folder, which keeps saved options away from the user's
// own, and the C locale keeps messages in English.
bool CupsFixture::runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), serverPath());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("HOME"), clientFolder());
    env.insert(QStringLiteral("CUPS_SERVERROOT"), clientFolder());
    QDir().mkpath(clientFolder());
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(findTool(program), QStringList{QStringLiteral("-h"), serverPath()} + arguments);
    // waitForFinished also returns false when the tool could not be started, so a missing program
    // ends here as well as a timeout.
    if (!tool.waitForFinished(ToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed: %3")
                      .arg(program, arguments.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(tool.readAll()) + tool.errorString());
        return false;
    }
    return true;
}

bool CupsFixture::addQueue(const QString& name)
{
    // Raw: the PDF passes to the backend unchanged.
    return runTool(QStringLiteral("lpadmin"),
                   {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("capture:") + m_folder + QStringLiteral("/jobs"),
                    QStringLiteral("-m"), QStringLiteral("raw")});
}

// Uses the same capture backend as addQueue, but with a PPD, so that clients find duplex, colour
// and tray options to choose from.
bool CupsFixture::addDuplexQueue(const QString& name)
{
    const QString ppd = m_folder + QStringLiteral("/duplex.ppd");
    if (!writeFile(ppd, DuplexPpd)) {
        m_error = QStringLiteral("cannot write ") + ppd;
        return false;
    }
    return runTool(QStringLiteral("lpadmin"),
                   {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("capture:") + m_folder + QStringLiteral("/jobs"),
                    QStringLiteral("-P"), ppd});
}

// Each option gets its own -o: {"a=1", "b"} becomes -o a=1 -o b. lpoptions saves them on the
// client side, in the client folder set by runTool, so a test process sees them after
// useClientFolder().
bool CupsFixture::addInstance(const QString& destination, const QStringList& options)
{
    QStringList arguments{QStringLiteral("-p"), destination};
    for (const QString& option : options)
        arguments << QStringLiteral("-o") << option;
    return runTool(QStringLiteral("lpoptions"), arguments);
}

QString CupsFixture::clientFolder() const
{
    return m_folder + QStringLiteral("/client");
}

// Changes the environment of the whole test process, and nothing here puts it back. The values are
// those runTool gives the tools, so both sides share the same saved options.
void CupsFixture::useClientFolder() const
{
    QDir().mkpath(clientFolder());
    qputenv("HOME", clientFolder().toUtf8());
    qputenv("CUPS_SERVERROOT", clientFolder().toUtf8());
}

// Reads the .args file next to a captured PDF: the copy count on the first line, the options on
// the second. The backend moves it into place before the PDF, so it is there once waitForJobFile
// has returned the job. If it cannot be opened, the result keeps its default values.
CapturedArguments CupsFixture::capturedArguments(const QString& jobFile)
{
    CapturedArguments captured;
    QFile file(QFileInfo(jobFile).absolutePath() + QLatin1Char('/') +
               QFileInfo(jobFile).completeBaseName() + QStringLiteral(".args"));
    if (!file.open(QIODevice::ReadOnly))
        return captured;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.first().startsWith(QStringLiteral("copies=")))
        captured.copies = lines.first().mid(7).toInt();
    // argv[5]: name=value pairs and bare names, separated by spaces, values quoted where they
    // have spaces.
    const QString options = lines.value(1);
    QString name, value;
    bool inValue = false;
    QChar quote;
    // Ends one option. A bare name is stored as "true", a name with an equals sign keeps its value
    // even if that is empty, and a run of several spaces adds nothing because the name is empty.
    const auto flush = [&] {
        if (!name.isEmpty())
            captured.options.insert(name, inValue ? value : QStringLiteral("true"));
        name.clear();
        value.clear();
        inValue = false;
    };
    // For example, sides=one title='a b' fit gives sides "one", title "a b" and fit "true". The
    // quotes are dropped, and the space between them does not end the option.
    for (const QChar c : options) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                value += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(' ')) {
            flush();
        } else if (c == QLatin1Char('=') && !inValue) {
            // Only the first equals sign separates name from value: a=b=c gives a the value "b=c".
            inValue = true;
        } else {
            (inValue ? value : name) += c;
        }
    }
    // The last option has no space behind it and would be lost without this call.
    flush();
    return captured;
}

bool CupsFixture::setDefaultQueue(const QString& name)
{
    return runTool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
}

// The queue stays but turns new jobs away, so submitting one fails.
bool CupsFixture::rejectJobs(const QString& name)
{
    return runTool(QStringLiteral("cupsreject"), {name});
}

// A stopped queue still accepts jobs but holds them, so they produce no file in the jobs folder.
bool CupsFixture::stopQueue(const QString& name)
{
    return runTool(QStringLiteral("cupsdisable"), {name});
}

bool CupsFixture::deleteQueue(const QString& name)
{
    return runTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

QStringList CupsFixture::capturedJobFiles() const
{
    const QDir jobs(m_folder + QStringLiteral("/jobs"));
    QStringList files;
    for (const QString& name : jobs.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        files.append(jobs.filePath(name));
    // Sorted by number and not by name, as "10.pdf" would otherwise come before "9.pdf".
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return jobIdOf(a) < jobIdOf(b); });
    return files;
}

// Hands out each captured job once, lowest id first: with jobs 3 and 4 present, the first call
// returns 3 and the second 4. The folder is looked at before the deadline is checked, so a timeout
// of 0 still finds a job already there. An empty string means that no new job arrived in time.
QString CupsFixture::waitForJobFile(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        for (const QString& file : capturedJobFiles()) {
            if (!m_returnedJobs.contains(file)) {
                m_returnedJobs.insert(file);
                return file;
            }
        }
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return {};
}

} // namespace colvane::testing
