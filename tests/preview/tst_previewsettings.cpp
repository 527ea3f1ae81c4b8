// SPDX-License-Identifier: MIT
// The remembered grid and zoom (preview.ini in the configuration folder) are written as the
// profile files are: atomically, and never through a symbolic link that others could have
// planted in a folder they can write.
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"
#include "samplepages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace colvane;
namespace pc = colvane::PreviewControl;

// Runs a preview window against a private configuration folder, changes the grid with remembering
// switched on, closes the window and then looks at what reached the disk. The sample pages are
// written once and shared by the rows, while each row gets its own folder mode and either a link
// or no file at the settings path.
class TestPreviewSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rememberedViewNeverWrittenThroughALink_data();
    void rememberedViewNeverWrittenThroughALink();

private:
    QTemporaryDir m_dir;
    PageQueue m_pages;
};

void TestPreviewSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QString error;
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("pages"))));
    m_pages = testing::writeSamplePages(m_dir.filePath(QStringLiteral("pages")), 4, &error);
    QVERIFY2(!m_pages.isEmpty(), qPrintable(error));
}

void TestPreviewSettings::rememberedViewNeverWrittenThroughALink_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("written"); // the view is remembered
    QTest::newRow("own folder, a plain file") << 0700 << false << true;
    QTest::newRow("folder others can write, a link planted") << 0777 << true << false;
    QTest::newRow("sticky folder, a link planted") << 01777 << true << false;
}

void TestPreviewSettings::rememberedViewNeverWrittenThroughALink()
{
    QFETCH(int, folderMode);
    QFETCH(bool, link);
    QFETCH(bool, written);
    // A new folder for each row, so that a preview.ini or link left by one row can't affect the
    // next.
    QTemporaryDir config(m_dir.filePath(QStringLiteral("config-XXXXXX")));
    // Set before the settings path is asked for and before a window exists; the comparison with
    // the folder below proves that the variable is honoured.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString folder = config.filePath(QStringLiteral("colvane"));
    QVERIFY(QDir().mkpath(folder));
    // The mode is set by chmod because the umask would trim it at creation: under 022, 0777 would
    // become 0755.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    const QString target = m_dir.filePath(QStringLiteral("precious"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
    }
    const QString ini = PreviewWindow::settingsPath();
    QCOMPARE(ini, folder + QStringLiteral("/preview.ini"));
    if (link)
        QVERIFY(QFile::link(target, ini));
    {
        // The block destroys the window before the files are read.
        PreviewWindow window(m_pages);
        window.show();
        window.action(pc::RememberViewItem)->trigger();
        // One step up takes the pages across from 1 to 2, the value expected below.
        QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up);
        window.close();
    }
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me\n"));
    if (written) {
        const QSettings settings(ini, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Preview/Remember")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("Preview/Across")).toInt(), 2);
        PreviewWindow window(m_pages);
        QCOMPARE(window.state().PagesAcross, 2);
    } else {
        // An atomic replace would leave the target intact but turn the link into a plain file, so
        // the link itself is checked too.
        QVERIFY(QFileInfo(ini).isSymLink());
    }
}

QTEST_MAIN(TestPreviewSettings)
#include "tst_previewsettings.moc"
