// SPDX-License-Identifier: MIT
// A host that loads libcolvane.so.0 only while it needs it: ten rounds of dlopen, a headless
// report into a PDF through the C API, colvane_shutdown and dlclose, after each of which the
// library must be gone from the process (nothing in it may pin it: no unique symbols, no
// thread or handler of its own left behind).
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>

namespace {
bool libraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    return maps.readAll().contains("libcolvane.so");
}

template <typename F> F symbol(void* handle, const char* name)
{
    return reinterpret_cast<F>(dlsym(handle, name));
}
} // namespace

class TestDlopen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadUseUnloadTenTimes();
};

void TestDlopen::loadUseUnloadTenTimes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("CUPS_SERVER", dir.filePath(QStringLiteral("no-cups.sock")).toUtf8());
    QVERIFY(!libraryMapped());
    for (int round = 1; round <= 10; ++round) {
        void* handle = dlopen(COLVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle, dlerror());
        const auto init = symbol<int (*)(int)>(handle, "colvane_init");
        const auto setPdf = symbol<int (*)(const char*)>(handle, "colvane_set_pdf_file");
        const auto call =
            symbol<int (*)(const char*, const char*, const char*)>(handle, "colvane_call");
        const auto shutdown = symbol<int (*)()>(handle, "colvane_shutdown");
        QVERIFY(init && setPdf && call && shutdown);
        QCOMPARE(init(0), 0);
        const QByteArray pdf = dir.filePath(QStringLiteral("round-%1.pdf").arg(round)).toUtf8();
        QCOMPARE(setPdf(pdf.constData()), 0);
        QCOMPARE(call(".Open", "Round", "0"), 0);
        QCOMPARE(call(".XPos", "1", "1"), 0);
        QCOMPARE(call(".Fld", "Loaded", "1"), 0);
        QCOMPARE(call(".Print", nullptr, nullptr), 0);
        QCOMPARE(call(".Flush", nullptr, nullptr), 0);
        QCOMPARE(call(".Close", nullptr, nullptr), 0);
        QCOMPARE(shutdown(), 0);
        QVERIFY(QFile::exists(QString::fromUtf8(pdf)));
        QCOMPARE(dlclose(handle), 0);
        QVERIFY2(!libraryMapped(),
                 qPrintable(QStringLiteral("still mapped after round %1").arg(round)));
    }
}

// No application object of the test's own: the library makes its QGuiApplication on the
// first colvane_init and finds it again on the later ones.
int main(int argc, char** argv)
{
    TestDlopen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dlopen.moc"
