// SPDX-License-Identifier: MIT
// Memory that runs out while the library starts: colvane_init fails with COLVANE_UNAVAILABLE
// and a reason, the process goes on, and a later colvane_init starts the library. The
// program's operator new fails one allocation of the start, chosen by its number, from the
// first on: every point of the start where memory can run out is tried.
#include <QGuiApplication>
#include <QtTest>
#include <atomic>
#include <colvane/colvane.h>
#include <cstdlib>
#include <new>

namespace {
// Allocations left before the one that fails; negative: none fails.
std::atomic<long> g_allocationsLeft{-1};
} // namespace

void* operator new(std::size_t size)
{
    if (g_allocationsLeft.load(std::memory_order_relaxed) >= 0 &&
        g_allocationsLeft.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

class TestCapiMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outOfMemoryAtInitFailsTheInit();
};

void TestCapiMemory::outOfMemoryAtInitFailsTheInit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps operator new for itself (the default build runs this)");
#endif
    int failed = 0;
    for (long n = 0;; ++n) {
        g_allocationsLeft.store(n);
        const int status = colvane_init(COLVANE_HEADLESS);
        const bool reached = g_allocationsLeft.exchange(-1) < 0;
        if (status == COLVANE_OK) {
            QCOMPARE(colvane_shutdown(), int(COLVANE_OK));
            if (!reached)
                break; // the whole start ran without the failing allocation
            continue;  // the failed allocation was one the start does without
        }
        QCOMPARE(status, int(COLVANE_UNAVAILABLE));
        QCOMPARE(QString::fromUtf8(colvane_last_error()),
                 QStringLiteral("colvane_init: there is not enough memory."));
        ++failed;
    }
    QVERIFY(failed > 0);
    // Nothing of the failed starts stayed: the library starts and runs.
    QCOMPARE(colvane_init(COLVANE_HEADLESS), int(COLVANE_OK));
    QCOMPARE(colvane_call(".Open", "Memory", "0"), int(COLVANE_OK));
    QCOMPARE(colvane_call(".Close", nullptr, nullptr), int(COLVANE_OK));
    QCOMPARE(colvane_shutdown(), int(COLVANE_OK));
}

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv); // the host's: the library's own start is tried
    TestCapiMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capi_memory.moc"
