// SPDX-License-Identifier: MIT
#include "builderfixture.h"

#include "platform/clock.h"
#include "platform/programvalues.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace colvane::testing {

// Gives each test a builder that runs without a real desktop, printer or user settings, then turns
// what the builder did into values a test can compare. setUp() remembers the current folder and
// the environment variable it replaces, installs the scripted ports and the clock, and starts the
// builder last. tearDown() goes the other way, stopping the builder while those ports are still
// installed. In between, the readers work from two sources: the events recorded by the UI port and
// the page files named by the queue in runState().
void BuilderFixture::setUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousFolder = QDir::currentPath();
    m_previousXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("colvane"))));
    QVERIFY(QDir::setCurrent(m_dir->path()));

    setFixedNow(QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7)));
    ui.clearEvents();
    ui.setPrinterSelectionAnswer(true);
    ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Exit);
    ui.setCancelProgressAt(-1);
    installUi(&ui);
    printer = std::make_shared<FakePrinter>();
    setCurrentPrinter(printer);
    notifications.clear();
    setNotifyProcedure([this](const QString& a, const QString& b, const QString& c) {
        notifications.append({a, b, c});
    });
    PreviewOutcome = 0;
    initialiseReportBuilder();
    // A null engine means the form could not be loaded, so formError becomes the text of the test
    // failure.
    QVERIFY2(runState().engine, qPrintable(runState().formError));
}

void BuilderFixture::tearDown()
{
    shutdownReportBuilder();
    // The run state outlives the fixture. A cancelled selection leaves abortFlag at 999 and an
    // open without a name keeps the last procedureName, so both would leak into the next test.
    RunState& state = runState();
    state.abortFlag = 0;
    state.procedureName.clear();
    setKeptPagesFolder({});
    setNotifyProcedure({});
    installUi(nullptr);
    setFixedNow(QDateTime());
    PreviewOutcome = 0;
    QDir::setCurrent(m_previousFolder);
    // qgetenv() returns a null array for an unset variable and a non-null one for an empty value,
    // so unset and empty are each restored as they were.
    if (m_previousXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_previousXdg);
    // Destroying the temporary folder deletes it from disk, which is why the current folder is
    // moved out of it first.
    m_dir.reset();
}

QString BuilderFixture::path(const QString& name) const
{
    return m_dir->filePath(name);
}

void BuilderFixture::writeIni(const QString& name, const QStringList& lines) const
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // join() puts a newline between lines only, so the last line gets its own here. An empty list
    // still writes one newline.
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

void BuilderFixture::writeDefaultProfile(const QStringList& lines) const
{
    writeIni(QStringLiteral("colvane/win.ini"), lines);
}

QList<ShownMessage> BuilderFixture::messages() const
{
    QList<ShownMessage> out;
    for (const QJsonObject& e : ui.events(QStringLiteral("message")))
        out.append({e.value(QStringLiteral("text")).toString(),
                    e.value(QStringLiteral("caption")).toString(),
                    e.value(QStringLiteral("icon")).toString()});
    return out;
}

QStringList BuilderFixture::messageTexts() const
{
    QStringList out;
    for (const ShownMessage& m : messages())
        out.append(m.text);
    return out;
}

QList<PageDescription> BuilderFixture::queuedPages() const
{
    QList<PageDescription> pages;
    for (const QString& file : runState().queue.pageFiles()) {
        Result<PageDescription> page = readPageFile(file);
        if (!page) {
            // qFail() marks the test as failed but does not stop the caller, which carries on with
            // an empty list.
            QTest::qFail(qPrintable(page.error()), __FILE__, __LINE__);
            return {};
        }
        pages.append(page.value());
    }
    return pages;
}

QStringList BuilderFixture::textsAt(const PageDescription& page, double yMm)
{
    QList<PageText> row;
    for (const PageText& t : page.texts)
        if (std::abs(t.yMm - yMm) < 0.01)
            row.append(t);
    // The stable sort keeps texts with the same x in the order the page lists them.
    std::stable_sort(row.begin(), row.end(),
                     [](const PageText& a, const PageText& b) { return a.xMm < b.xMm; });
    QStringList out;
    for (const PageText& t : row)
        out.append(t.text);
    return out;
}

QStringList BuilderFixture::allTexts(const PageDescription& page)
{
    QStringList out;
    for (const PageText& t : page.texts)
        out.append(t.text);
    return out;
}

void BuilderFixture::open(const QString& name)
{
    Colvane(QStringLiteral(".Open"), name, QString());
}

} // namespace colvane::testing
