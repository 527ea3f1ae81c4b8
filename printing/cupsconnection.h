#pragma once
// A connection to the CUPS scheduler that libcups names by default (the CUPS_SERVER
// environment variable, a host name or a domain-socket path, else the client configuration),
// opened for one operation and closed with the object. Private to printing/.
//
// Every wait on the scheduler is bounded: a connection that stalls for the scheduler timeout
// (COLVANE_CUPS_TIMEOUT seconds, 30 by default) fails the call in progress, and timedOut()
// then says so. A flag given to the constructor interrupts waits early from another thread.
#include <QString>
#include <atomic>
#include <cups/cups.h>

namespace colvane {

// The scheduler timeout in seconds: COLVANE_CUPS_TIMEOUT when it is a positive number, else 30.
double cupsTimeoutSeconds();
// "The print scheduler did not answer within 30 s."
QString schedulerTimeoutReason();

class CupsConnection
{
public:
    // `interrupt`, when given, is watched during every wait; once true, waits fail.
    explicit CupsConnection(const std::atomic<bool>* interrupt = nullptr);
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    bool isOpen() const { return m_http != nullptr; }
    http_t* http() const { return m_http; }
    // The scheduler as libcups names it ("/run/cups/cups.sock", "localhost:631").
    QString server() const { return m_server; }
    // Why the connection failed, as a sentence for the user.
    QString error() const { return m_error; }
    // A wait gave up: the scheduler stalled for the timeout, or the interrupt flag was set.
    bool timedOut() const { return m_timedOut; }
    bool interrupted() const { return m_interrupt && m_interrupt->load(); }
    // The reason for a failed call when a wait gave up; empty otherwise.
    QString stallReason() const;

private:
    static int onStall(http_t* http, void* self);

    http_t* m_http = nullptr;
    QString m_server;
    QString m_error;
    const std::atomic<bool>* m_interrupt = nullptr;
    double m_timeout = 30;
    double m_stallStart = -1; // monotonic seconds at which the current stall began
    double m_lastStall = -1;
    bool m_timedOut = false;
};

// Makes libcups read CUPS_SERVER again when it changed since this thread last looked: libcups
// keeps the server it found first.
void refreshCupsServer();

} // namespace colvane
