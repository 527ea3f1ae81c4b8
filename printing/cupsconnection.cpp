#include "printing/cupsconnection.h"

#include <QByteArray>
#include <QFileInfo>
#include <cerrno>
#include <optional>

namespace colvane {

namespace {
constexpr int ConnectTimeoutMs = 30000;
} // namespace

void refreshCupsServer()
{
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

CupsConnection::CupsConnection()
{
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
    if (httpReconnect2(m_http, ConnectTimeoutMs, nullptr) != 0) {
        int why = httpError(m_http);
        // libcups reports a domain socket that is not there as a host that is down.
        if (server[0] == '/' && !QFileInfo::exists(m_server))
            why = ENOENT;
        m_error = QStringLiteral("The print system cannot be reached at %1: %2.")
                      .arg(m_server, qt_error_string(why));
        httpClose(m_http);
        m_http = nullptr;
    }
}

CupsConnection::~CupsConnection()
{
    if (m_http)
        httpClose(m_http);
}

} // namespace colvane
