// SPDX-License-Identifier: MIT
#pragma once
// A connection to the CUPS scheduler that libcups names by default (the CUPS_SERVER
// environment variable, a host name or a domain-socket path, else the client configuration),
// opened for one operation and closed with the object. Private to printing/.
//
// Every wait on the scheduler is bounded: a connection that stalls for the scheduler timeout
// (COLVANE_CUPS_TIMEOUT seconds, 30 by default) fails the call in progress, and timedOut()
// then says so. The first connection loads libcups (printing/cupsapi.h); when it cannot be
// loaded, the connection is not open and error() says why. A flag given to the constructor
// interrupts waits early from another thread.
#include "printing/cupsapi.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace colvane {

// The longest scheduler timeout, in seconds (one hour): a larger COLVANE_CUPS_TIMEOUT is
// taken as this.
constexpr double MaxCupsTimeoutSeconds = 3600;
// The scheduler timeout in seconds: COLVANE_CUPS_TIMEOUT when it is a positive number (at
// most MaxCupsTimeoutSeconds), else 30.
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
    // The flag given to the constructor (null: none), for a further connection of one call.
    const std::atomic<bool>* interruptFlag() const { return m_interrupt; }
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

// Runs `call` on a thread of its own, so that a scheduler that never answers cannot hold the
// caller: libcups waits on connections of its own, beyond any timeout set on ours. Returns
// the call's result; nullopt when the scheduler timeout passed or `*interrupt` became true
// first. The call is then given up: its `abandoned` flag is set, a CupsConnection made with
// that flag fails its next wait, and the call must not change anything at the scheduler once
// it sees the flag (a job it created, it cancels). The thread stays the library's: it is
// joined by the next given-up call that finds it ended, or by joinSchedulerCalls
// (printing/printers.h).
template <class T>
std::optional<T> callScheduler(std::function<T(const std::atomic<bool>& abandoned)> call,
                               const std::atomic<bool>* interrupt = nullptr);

namespace detail {
// The threads of the scheduler calls that were given up, with each one's "ended" flag.
void keepSchedulerCall(std::thread thread, std::shared_ptr<std::atomic<bool>> ended);
} // namespace detail

// Makes libcups read CUPS_SERVER again when it changed since this thread last looked: libcups
// keeps the server it found first.
void refreshCupsServer();

} // namespace colvane

namespace colvane {

template <class T>
std::optional<T> callScheduler(std::function<T(const std::atomic<bool>& abandoned)> call,
                               const std::atomic<bool>* interrupt)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
        std::atomic<bool> abandoned = false;
    };
    const auto shared = std::make_shared<Shared>();
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([shared, ended, call = std::move(call)] {
        T result = call(shared->abandoned);
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        *ended = true;
        shared->done.notify_all();
    });

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(cupsTimeoutSeconds());
    std::unique_lock lock(shared->mutex);
    while (!shared->result) {
        if ((interrupt && interrupt->load()) || std::chrono::steady_clock::now() >= deadline) {
            shared->abandoned = true;
            lock.unlock();
            detail::keepSchedulerCall(std::move(thread), ended);
            return std::nullopt;
        }
        shared->done.wait_for(lock, std::chrono::milliseconds(100));
    }
    lock.unlock();
    thread.join();
    return std::move(shared->result);
}

} // namespace colvane
