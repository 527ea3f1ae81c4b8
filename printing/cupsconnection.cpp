// SPDX-License-Identifier: MIT
#include "printing/cupsconnection.h"

#include "printing/printers.h"

#include <QByteArray>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace colvane {

namespace {
constexpr double DefaultTimeoutSeconds = 30;
// How often a stalled wait looks at the clock and the interrupt flag.
constexpr double StallPollSeconds = 0.2;

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'g', 6);
}

// Why nothing answers on the domain socket `path`, from the system: libcups reports every
// failed connect to a socket as a host that is down.
int domainSocketError(const QByteArray& path)
{
    if (!QFileInfo::exists(QString::fromLocal8Bit(path)))
        return ENOENT;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return ENAMETOOLONG;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int why = result == 0 ? 0 : errno;
    ::close(fd);
    return why;
}
} // namespace

double cupsTimeoutSeconds()
{
    bool ok = false;
    const double seconds = qEnvironmentVariable("COLVANE_CUPS_TIMEOUT").toDouble(&ok);
    if (!ok || !(seconds > 0) || std::isnan(seconds))
        return DefaultTimeoutSeconds;
    return std::min(seconds, MaxCupsTimeoutSeconds); // so also every "inf" and "1e99"
}

namespace {
struct KeptCall
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
};
std::mutex g_keptMutex;
// Guarded by g_keptMutex. Never destroyed: a process that ends without colvane_shutdown ends
// such threads with it (a destroyed joinable std::thread would end it with std::terminate).
std::vector<KeptCall>& g_kept = *new std::vector<KeptCall>;
} // namespace

void detail::keepSchedulerCall(std::thread thread, std::shared_ptr<std::atomic<bool>> ended)
{
    std::vector<KeptCall> finished;
    {
        const std::lock_guard lock(g_keptMutex);
        // Those that have ended since are joined here (outside the lock).
        for (auto it = g_kept.begin(); it != g_kept.end();) {
            if (it->ended->load()) {
                finished.push_back(std::move(*it));
                it = g_kept.erase(it);
            } else {
                ++it;
            }
        }
        g_kept.push_back({std::move(thread), std::move(ended)});
    }
    for (KeptCall& call : finished)
        call.thread.join();
}

void joinSchedulerCalls()
{
    std::vector<KeptCall> kept;
    {
        const std::lock_guard lock(g_keptMutex);
        kept.swap(g_kept);
    }
    for (KeptCall& call : kept)
        call.thread.join();
}

QString schedulerTimeoutReason()
{
    return QStringLiteral("The print scheduler did not answer within %1 s.")
        .arg(secondsText(cupsTimeoutSeconds()));
}

void refreshCupsServer()
{
    if (!cupsLoaded(nullptr))
        return;
    // libcups keeps its settings per thread; so does this.
    thread_local std::optional<QByteArray> seen;
    const QByteArray now = qEnvironmentVariableIsSet("CUPS_SERVER") ? qgetenv("CUPS_SERVER")
                                                                    : QByteArray("\0unset", 6);
    if (seen && *seen == now)
        return;
    if (seen)
        cupsSetServer(nullptr); // back to the default, which reads the environment again
    seen = now;
}

CupsConnection::CupsConnection(const std::atomic<bool>* interrupt)
    : m_interrupt(interrupt), m_timeout(cupsTimeoutSeconds())
{
    if (!cupsLoaded(&m_error))
        return;
    refreshCupsServer();
    const char* server = cupsServer();
    m_server = QString::fromUtf8(server);
    // Created unconnected (no timeout given), so that a failed connect leaves its reason.
    m_http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
    if (!m_http) {
        m_error = QStringLiteral("The print system cannot be reached at %1: %2.")
                      .arg(m_server, QString::fromUtf8(cupsLastErrorString()));
        return;
    }
    // An int the connect loop watches: libcups stops connecting once it is set.
    int cancelConnect = 0;
    if (httpReconnect2(m_http, int(m_timeout * 1000), &cancelConnect) != 0) {
        int why = httpError(m_http);
        if (server[0] == '/')
            why = domainSocketError(QByteArray(server));
        m_error = why == ETIMEDOUT || why == 0
                      ? schedulerTimeoutReason()
                      : QStringLiteral("The print system cannot be reached at %1: %2.")
                            .arg(m_server, qt_error_string(why));
        httpClose(m_http);
        m_http = nullptr;
        return;
    }
    httpSetTimeout(m_http, StallPollSeconds, &CupsConnection::onStall, this);
}

CupsConnection::~CupsConnection()
{
    if (m_http)
        httpClose(m_http);
}

int CupsConnection::onStall(http_t*, void* self)
{
    auto* connection = static_cast<CupsConnection*>(self);
    if (connection->m_timedOut)
        return 0; // a connection that gave up once stays given up: libcups retries on it
    const double now = monotonicSeconds();
    // Calls that follow each other within a poll or two belong to one stall.
    if (connection->m_lastStall < 0 || now - connection->m_lastStall > 2 * StallPollSeconds)
        connection->m_stallStart = now - StallPollSeconds;
    connection->m_lastStall = now;
    if (connection->interrupted() || now - connection->m_stallStart >= connection->m_timeout) {
        connection->m_timedOut = true;
        return 0; // give up the call in progress
    }
    return 1;
}

QString CupsConnection::stallReason() const
{
    if (interrupted())
        return QStringLiteral("Printing was cancelled while waiting for the print scheduler.");
    if (m_timedOut)
        return schedulerTimeoutReason();
    return {};
}

} // namespace colvane
