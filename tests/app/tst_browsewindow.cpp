// SPDX-License-Identifier: MIT
// MYWIN under the offscreen platform: title, fixed size, controls at their window-unit
// positions, the ten rows, buttons that do nothing, the two print buttons and MYKOVO
// ending when the window closes. The builder is replaced by a call recorder.
#include "app/browsewindow.h"
#include "app/demoruns.h"
#include "app/mykovo.h"
#include "app/programwide.h"
#include "capi/demoaccess.h"
#include "platform/clock.h"
#include "support/accessibilitycheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace colvane;

namespace {
// An omitted parameter prints as a bare hyphen and a given one in quotes, so a parameter passed as
// empty text shows as "" and can't be mistaken for an omitted one.
QString omittable(const std::optional<QString>& text)
{
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("-");
}

// Hidden top-level widgets are left out, so comparing the count before and after some input shows
// whether a dialog has opened or a window has gone.
int visibleTopLevels()
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += w->isVisible() ? 1 : 0;
    return count;
}
} // namespace

// Each test function gets its own Demo and window, built in init() and torn down in cleanup(). The
// window is constructed on *m_demo, so the Demo has to exist first and go last; the order of the
// member declarations gives the same result if the object is destroyed without cleanup().
class TestBrowseWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init() and cleanup() around every test function and also around every data row,
    // so the two print rows don't share a window or a call list.
    void init();
    void cleanup();

    void windowFrame();
    void controlsAtTheirPositions();
    void listShowsTheTenRecords();
    void idleControlsDoNothing();
    void printButtonsRunTheReports_data();
    void printButtonsRunTheReports();
    void noInputWhileARunIsUnderWay();
    void closingEndsMyKovo();
    void accessibilityTree();

private:
    QStringList m_calls;
    // Called after a builder call has been recorded, which lets a test act in the middle of a run.
    // A test may store a lambda here that refers to its own locals, so init() empties it before
    // the next test.
    std::function<void(const QString&)> m_onCall;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startFolder;
    std::unique_ptr<Demo> m_demo;
    std::unique_ptr<BrowseWindow> m_window;
};

void TestBrowseWindow::initTestCase()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    // The current directory belongs to the whole process and init() moves it, so the starting
    // folder is kept for cleanup() to return to.
    m_startFolder = QDir::currentPath();
    setIniFile(QStringLiteral(".\\Kovo.Ini"));
    initialiseMainModule();
}

void TestBrowseWindow::init()
{
    // The INI path is relative, so moving into a new temporary folder gives the test its own
    // Kovo.Ini and keeps the source folder clean.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The rows' dates count back from this day: the first row shows 17 December and the tenth 8
    // December.
    setFixedNow(QDateTime(QDate(2026, 12, 18), QTime(9, 0, 0)));
    m_calls.clear();
    m_onCall = nullptr;
    const auto form = loadWindowForm(QStringLiteral(":/forms/browse.json"));
    QVERIFY2(form.ok(), qPrintable(form.error()));
    // The title is asked for through a callback because the Demo is built before the window. Until
    // m_window is set the callback returns an empty string instead of dereferencing null.
    m_demo = std::make_unique<Demo>(
        [this] { return m_window ? m_window->windowTitle() : QString(); },
        [this](const QString& method, const std::optional<QString>& p2,
               const std::optional<QString>& p3) {
            m_calls << method + QLatin1Char(' ') + omittable(p2) + QLatin1Char(' ') + omittable(p3);
            // The runs read the outcome after .Preview. With 2 they go straight to .Close without
            // a .Flush, so the recorder has to set it while the .Preview call is still active.
            if (method == QLatin1String(".Preview"))
                privateabi::setPreviewOutcome(2);
            if (m_onCall)
                m_onCall(method);
        });
    m_window = std::make_unique<BrowseWindow>(form.value(), *m_demo);
    m_window->openAndFill();
    // Geometry, focus and simulated clicks depend on the window being on screen, so no test starts
    // before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes before the Demo it was built on. The process leaves the temporary folder before
// m_dir removes it, since a current directory can't be deleted on every platform.
void TestBrowseWindow::cleanup()
{
    m_window.reset();
    m_demo.reset();
    QDir::setCurrent(m_startFolder);
    setFixedNow(QDateTime());
    m_dir.reset();
}

void TestBrowseWindow::windowFrame()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Browse the *** File"));
    // The expected size goes through the window's own unit conversion, so the check holds whatever
    // pixel size the font yields. Equal minimum, maximum and actual sizes are what make the frame
    // fixed.
    const QSize client = m_window->units().toPixels(QSize(273, 160));
    QCOMPARE(m_window->size(), client);
    QCOMPARE(m_window->minimumSize(), client);
    QCOMPARE(m_window->maximumSize(), client);
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!m_window->windowIcon().isNull());
    QVERIFY(m_window->windowIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(m_window->windowIcon().availableSizes().contains(QSize(32, 32)));
    QCOMPARE(m_window->font().pointSize(), 8);
    QVERIFY(m_window->font().bold());
    QCOMPARE(QApplication::focusWidget(), m_window->list());
}

void TestBrowseWindow::controlsAtTheirPositions()
{
    const WindowUnits& u = m_window->units();
    // Positions are mapped to the window because parents differ: button 10 sits on the sheet's
    // page, so its own geometry() would be relative to that page.
    auto inWindow = [this](QWidget* w) {
        return QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size());
    };
    QCOMPARE(inWindow(m_window->list()), u.toPixels(QRect(10, 22, 253, 88)));
    QCOMPARE(inWindow(m_window->sheet()), u.toPixels(QRect(5, 5, 264, 135)));
    QCOMPARE(m_window->sheet()->count(), 1);
    QCOMPARE(m_window->sheet()->tabText(0), QStringLiteral("Invoice"));

    struct Expected
    {
        int number;
        const char* text;
        QRect units;
    };
    // Rectangles are x, y, width and height in window units. "Close" sits one unit lower than the
    // two print buttons, at 143 against 142.
    const Expected buttons[] = {
        {2, "&Insert", {119, 119, 45, 14}},      {3, "&Edit", {169, 119, 45, 14}},
        {4, "&Delete", {219, 119, 45, 14}},      {5, "Print 1", {5, 142, 45, 14}},
        {6, "Print 2-NoIni", {65, 142, 70, 14}}, {7, "Close", {225, 143, 45, 14}},
        {10, "&Select", {11, 118, 45, 14}},
    };
    for (const Expected& e : buttons) {
        QAbstractButton* b = m_window->button(e.number);
        QVERIFY2(b, qPrintable(QString::number(e.number)));
        QCOMPARE(b->text(), QLatin1String(e.text));
        QCOMPARE(inWindow(b), u.toPixels(e.units));
        QVERIFY(b->isVisible());
        // The print buttons, 5 and 6, must carry an icon and the others must not. For 5 the right
        // side is false, so a null icon fails; for 7 it is true, so an icon fails.
        QCOMPARE(b->icon().isNull(), e.number != 5 && e.number != 6);
    }
    QVERIFY(qobject_cast<QPushButton*>(m_window->button(3))->isDefault());
    QCOMPARE(m_window->button(10)->parentWidget(), m_window->sheet()->widget(0));
    // The list and the buttons over the sheet belong to the window and lie in front of it.
    const QList<QObject*> children = m_window->children();
    // Among siblings, a widget later in the children list is stacked nearer the front. The
    // comparison of indexes only means something when the parent is the same, hence the parent
    // check in the loop.
    const qsizetype sheetAt = children.indexOf(m_window->sheet());
    for (QWidget* w :
         {static_cast<QWidget*>(m_window->list()), static_cast<QWidget*>(m_window->button(2)),
          static_cast<QWidget*>(m_window->button(3)), static_cast<QWidget*>(m_window->button(4))}) {
        QCOMPARE(w->parentWidget(), m_window.get());
        QVERIFY(children.indexOf(w) > sheetAt);
    }
}

void TestBrowseWindow::listShowsTheTenRecords()
{
    QTreeView* list = m_window->list();
    QAbstractItemModel* model = list->model();
    QCOMPARE(model->rowCount(), 10);
    QCOMPARE(model->columnCount(), 3);
    const char* headings[] = {"INVOICE NO", "RECON DATE", "AMOUNT"};
    const int widths[] = {53, 66, 73};
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QLatin1String(headings[c]));
        // The role holds vertical flags as well, so the mask leaves just the horizontal part to
        // compare.
        QCOMPARE(
            Qt::Alignment(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
        QCOMPARE(list->header()->sectionSize(c), m_window->units().toPixelsX(widths[c]));
        QCOMPARE(list->header()->sectionResizeMode(c), QHeaderView::Interactive);
    }
    for (int r = 0; r < 10; ++r) {
        // Rows count from 0 and labels from 1: row 0 reads "Field - 1" and row 9 "Field - 10". The
        // blank that pads the shorter texts in the record is not shown.
        QCOMPARE(model->index(r, 0).data().toString(), QStringLiteral("Field - %1").arg(r + 1));
        bool ok = false;
        // The amounts are random, so only their bounds can be checked. toInt() rejects group
        // separators and currency signs, which also proves that the list shows plain digits.
        const int amount = model->index(r, 2).data().toString().toInt(&ok);
        QVERIFY(ok);
        QVERIFY2(amount >= 10000 && amount <= 1000000, qPrintable(QString::number(amount)));
        QCOMPARE(Qt::Alignment(model->index(r, 0).data(Qt::TextAlignmentRole).toInt()) &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
    }
    // The list shows the month in capitals.
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("17 DEC 2026"));
    QCOMPARE(model->index(9, 1).data().toString(), QStringLiteral("08 DEC 2026"));
    QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(QFile::exists(QStringLiteral("Kovo.Ini"))); // seeded while filling
}

void TestBrowseWindow::idleControlsDoNothing()
{
    // Taken before any input, as the baseline for the check that no further window has appeared.
    const int windows = visibleTopLevels();
    // Button 7 is among them: despite its text "Close" it must leave the window open.
    for (int number : {2, 3, 4, 7, 10})
        QTest::mouseClick(m_window->button(number), Qt::LeftButton);
    m_window->list()->setFocus();
    QTest::keyClick(m_window->list(), Qt::Key_Return); // presses the default button "&Edit"
    QTest::keyClick(m_window->list(), Qt::Key_Escape); // does not close the window
    const QRect row = m_window->list()->visualRect(m_window->list()->model()->index(0, 0));
    // Item views receive mouse input on their viewport, and visualRect() gives viewport
    // coordinates, so the double click goes there and not to the view itself.
    QTest::mouseDClick(m_window->list()->viewport(), Qt::LeftButton, {}, row.center());
    // Lets posted events run first, so that an effect delivered late would still be caught by the
    // checks.
    QCoreApplication::processEvents();
    QCOMPARE(m_calls, QStringList());
    QCOMPARE(visibleTopLevels(), windows);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->list()->model()->rowCount(), 10);
}

void TestBrowseWindow::printButtonsRunTheReports_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("open");
    // "Print 1" opens under the window's title and omits the second parameter, while "Print
    // 2-NoIni" passes its own heading and "0".
    QTest::newRow("Print 1") << 5 << ".Open \"Browse the *** File\" -";
    QTest::newRow("Print 2-NoIni") << 6 << ".Open \"Hardcoded Xpos and Headings\" \"0\"";
}

void TestBrowseWindow::printButtonsRunTheReports()
{
    QFETCH(int, button);
    QFETCH(QString, open);
    // The amounts are random, so a refill of the list during the run would almost certainly change
    // them. Comparing the column before and after shows that printing leaves the records alone.
    QStringList before;
    for (int r = 0; r < 10; ++r)
        before << m_window->list()->model()->index(r, 2).data().toString();

    QTest::mouseClick(m_window->button(button), Qt::LeftButton);
    QVERIFY(!m_calls.isEmpty());
    QCOMPARE(m_calls.first(), open);
    // One .Print for each of the ten rows; the trailing " - -" says both parameters were omitted.
    QCOMPARE(m_calls.filter(QStringLiteral(".Print - -")).size(), 10);
    QCOMPARE(m_calls.last(), QStringLiteral(".Close - -"));
    QVERIFY(!m_window->isRunning());

    QStringList after;
    for (int r = 0; r < 10; ++r)
        after << m_window->list()->model()->index(r, 2).data().toString();
    QCOMPARE(after, before);
}

void TestBrowseWindow::noInputWhileARunIsUnderWay()
{
    // The window takes no input while a run is under way: clicks, keys and closing.
    bool closedDuringRun = true;
    // This and closedDuringRun start at values that the checks below reject, so the test fails if
    // the hook never runs.
    int currentTab = -1;
    // The hook runs inside the mouseClick() on button 6 further down, while the captured locals
    // are still alive. A failing QVERIFY in it returns from the lambda alone, not from the test.
    m_onCall = [&, this](const QString& method) {
        if (method == QLatin1String(".Preview")) {
            QVERIFY(m_window->isRunning());
            QTest::mouseClick(m_window->button(5), Qt::LeftButton);
            QTest::mouseClick(m_window->button(6), Qt::LeftButton);
            QTest::keyClick(m_window->button(5), Qt::Key_Space);
            QTest::keyClick(m_window->list(), Qt::Key_Down);
            closedDuringRun = m_window->close();
            currentTab = m_window->sheet()->currentIndex();
        }
    };
    m_window->list()->setCurrentIndex(m_window->list()->model()->index(0, 0));
    QTest::mouseClick(m_window->button(6), Qt::LeftButton);
    // A click or key press that got through would start a nested run and record a second .Open.
    QCOMPARE(m_calls.filter(QStringLiteral(".Open ")).size(), 1);
    QCOMPARE(m_calls.filter(QStringLiteral(".Close ")).size(), 1);
    QVERIFY(!closedDuringRun);
    QVERIFY(m_window->isVisible());
    QCOMPARE(currentTab, 0);
    // The Key_Down sent during the run must have been dropped, not queued, or the current row
    // would now be 1.
    QCOMPARE(m_window->list()->currentIndex().row(), 0);
    QCOMPARE(m_window->list()->model()->rowCount(), 10);
    // Once the run has ended the window takes input again.
    QTest::keyClick(m_window->list(), Qt::Key_Down);
    QCOMPARE(m_window->list()->currentIndex().row(), 1);
}

void TestBrowseWindow::closingEndsMyKovo()
{
    // The fixture's window is removed first, so that the search by object name finds the one
    // MYKOVO opens.
    m_window.reset();
    bool closed = false;
    // The timer is set before the blocking call and can fire only once MYKOVO processes events.
    // Its reference to `closed` stays valid because MYKOVO returns before this function does.
    QTimer::singleShot(0, [&closed] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("MYWIN") && w->isVisible()) {
                QCOMPARE(w->windowTitle(), QStringLiteral("Browse the *** File"));
                closed = w->close();
            }
    });
    MYKOVO(); // returns once its window has closed
    QVERIFY(closed);
}

void TestBrowseWindow::accessibilityTree()
{
    // Every interactive control named (the list among them), no access key twice.
    const QStringList problems = testing::accessibilityProblems(m_window.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // Qt keeps ownership of the interface, so it is not deleted here.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_window->list());
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Invoices"));
}

// The test class is declared with Q_OBJECT in this source file, so moc's output has to be included
// after it.
QTEST_MAIN(TestBrowseWindow)
#include "tst_browsewindow.moc"
