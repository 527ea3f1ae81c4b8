/*
 * Opens an HTTP connection to the CUPS server and closes it with the object, after bringing the
 * calling thread's libcups server setting in line with CUPS_SERVER.
 */
#include "runtime/printing/cupsconnection.h"

#include <QByteArray>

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
    // The mark for "unset" starts with a NUL byte, which no environment value can contain, so an
    // empty variable and a missing one stay different.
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
    m_server = QString::fromUtf8(cupsServer());
    // Cleared so that an older error is not reported as the reason; if it is still 0 after a
    // failure, libcups' own text is used.
    errno = 0;
    m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                          ConnectTimeoutMs, nullptr);
    if (!m_http) {
        const QString why = errno != 0 ? qt_error_string(errno)
                                       : QString::fromUtf8(cupsLastErrorString());
        m_error = QStringLiteral("The print system cannot be reached at %1: %2.").arg(m_server, why);
    }
}

CupsConnection::~CupsConnection()
{
    if (m_http)
        httpClose(m_http);
}

} // namespace colvane
