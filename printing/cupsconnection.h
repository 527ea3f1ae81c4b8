#pragma once
// A connection to the CUPS scheduler that libcups names by default (the CUPS_SERVER
// environment variable, a host name or a domain-socket path, else the client configuration),
// opened for one operation and closed with the object. Private to printing/.
#include <QString>
#include <cups/cups.h>

namespace colvane {

class CupsConnection
{
public:
    CupsConnection();
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    bool isOpen() const { return m_http != nullptr; }
    http_t* http() const { return m_http; }
    // The scheduler as libcups names it ("/run/cups/cups.sock", "localhost:631").
    QString server() const { return m_server; }
    // Why the connection failed, as a sentence for the user.
    QString error() const { return m_error; }

private:
    http_t* m_http = nullptr;
    QString m_server;
    QString m_error;
};

// Makes libcups read CUPS_SERVER again when it changed since this thread last looked: libcups
// keeps the server it found first.
void refreshCupsServer();

} // namespace colvane
