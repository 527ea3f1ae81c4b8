// SPDX-License-Identifier: MIT
// A host that loads libcolvane.so.0 only while it needs it: ten rounds of dlopen, a headless
// report into a PDF through the C API, colvane_shutdown and dlclose, after each of which the
// library must be gone from the process (nothing in it may pin it: no unique symbols, no
// thread or handler of its own left behind). A headless session that prints into PDF files
// loads neither Qt Widgets, Qt Print Support nor libcups; a library without its window module
// says so when asked for windows.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>

namespace {
bool mapped(const char* name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    return maps.readAll().contains(name);
}

bool libraryMapped()
{
    return mapped("libcolvane.so");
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
    // First: it needs a process without an application object.
    void windowsWithoutTheModule();
    void loadUseUnloadTenTimes();
};

// A copy of the library in a folder without "colvane/libcolvane-windows.so": COLVANE_WINDOWS
// is unavailable, with the module's path and the loader's reason, and nothing is started.
void TestDlopen::windowsWithoutTheModule()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("libcolvane.so.0"));
    QVERIFY(QFile::copy(QStringLiteral(COLVANE_LIBRARY_PATH), copy));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    void* handle = dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());
    const auto init = symbol<int (*)(int)>(handle, "colvane_init");
    const auto lastError = symbol<const char* (*)()>(handle, "colvane_last_error");
    const auto call =
        symbol<int (*)(const char*, const char*, const char*)>(handle, "colvane_call");
    QVERIFY(init && lastError && call);
    QCOMPARE(init(1), 5); // COLVANE_UNAVAILABLE
    const QString why = QString::fromUtf8(lastError());
    QVERIFY2(why.startsWith(QStringLiteral("COLVANE_WINDOWS needs the window module ") +
                            dir.filePath(QStringLiteral("colvane/libcolvane-windows.so")) +
                            QStringLiteral(", which cannot be loaded: ")),
             qPrintable(why));
    QVERIFY2(why.contains(QLatin1String("No such file or directory")), qPrintable(why));
    QCOMPARE(call(".Open", "Nothing", "0"), 3); // COLVANE_NOT_INITIALISED: nothing started
    QVERIFY(!QCoreApplication::instance());
    QVERIFY(!mapped("libQt6Widgets"));
    QCOMPARE(dlclose(handle), 0);
    QVERIFY(!libraryMapped());
}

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
        // A batch run needs no window: nothing of the window module is loaded.
        QVERIFY(!mapped("libcolvane-windows.so"));
        QVERIFY(!mapped("libQt6Widgets"));
        QVERIFY(!mapped("libQt6PrintSupport"));
        QVERIFY(!mapped("libcups.so")); // a PDF file needs no scheduler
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
