// SPDX-License-Identifier: MIT
// The C API in COLVANE_WINDOWS mode inside a program with its own QApplication: the real
// dialogs and the preview window of the library's window module are shown (and closed here
// as a person would), and each still arrives as the same event the headless mode gives.
#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <colvane/colvane.h>

namespace {
QStringList g_events;

void collect(const char* json, void*)
{
    g_events << QString::fromUtf8(json);
}
} // namespace

class TestCApiWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogsBecomeEvents();
};

void TestCApiWindows::dialogsBecomeEvents()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(QStringLiteral("no-cups.sock"))));
    QCOMPARE(colvane_init(COLVANE_WINDOWS), int(COLVANE_OK));
    colvane_set_event_callback(&collect, nullptr);

    // Whatever modal window opens is closed as with Escape: OK for a message box,
    // Cancel for the printer selection.
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown << QString::fromLatin1(modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    closer.start(20);

    QCOMPARE(colvane_call("nonsense", nullptr, nullptr), int(COLVANE_STOPPED));
    QCOMPARE(colvane_call(".Open", "Windows", nullptr), int(COLVANE_OK));
    closer.stop();
    QCOMPARE(shown.size(), 2);
    const QStringList expected = {
        R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:nonsense"})",
        R"({"event":"printer-selection","title":"Select Printer - you can abort while previewing","answer":"cancel"})",
    };
    QCOMPARE(g_events, expected);

    // The preview window (the library's window module) shows the run's page; closing it is
    // Exit.
    g_events.clear();
    shown.clear();
    QCOMPARE(colvane_call(".Open", "Windows preview", "0"), int(COLVANE_OK));
    QCOMPARE(colvane_call(".XPos", "1", "1"), int(COLVANE_OK));
    QCOMPARE(colvane_call(".Fld", "Previewed", "1"), int(COLVANE_OK));
    QCOMPARE(colvane_call(".Print", nullptr, nullptr), int(COLVANE_OK));
    closer.start(20);
    QCOMPARE(colvane_call(".Preview", nullptr, nullptr), int(COLVANE_OK));
    closer.stop();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(g_events.contains(R"({"event":"preview","pages":1,"answer":"exit"})"),
             qPrintable(g_events.join(QLatin1Char('\n'))));
    colvane_call(".Close", nullptr, nullptr);
    QCOMPARE(colvane_shutdown(), int(COLVANE_OK));
    // The program's own application object is left as it was.
    QVERIFY(qobject_cast<QApplication*>(QCoreApplication::instance()));
}

QTEST_MAIN(TestCApiWindows)
#include "tst_capi_windows.moc"
