// SPDX-License-Identifier: MIT
// The two dialogs of the preview as real widgets: the page jump dialog (range, steps, OK as
// the default button, Cancel) and the display dialog writing the caller's variables.
#include "preview/dialogs/jumpdialog.h"
#include "preview/dialogs/selectdisplaydialog.h"
#include "ui/widgets/windowunits.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>

using namespace colvane;

// Widget tests that check the two dialogs' look, input handling and results. Qt Test runs the
// private slots in the order declared here, and a slot ending in _data supplies the rows for the
// test of the same name. The tests share no state, since each builds its own dialogs and
// variables. Most construct a dialog directly and show it without blocking, while jumpModal and
// selectWritesTheCallersVariables go through the PREVIEW calls and work the modal dialog from a
// queued timer.
class TestPreviewDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jumpForm();
    void jumpSteps_data();
    void jumpSteps();
    void jumpResult_data();
    void jumpResult();
    void jumpModal();
    void selectForm();
    void selectWritesTheCallersVariables();
    void selectTypedValueCommittedByOk();
    void titleBarOnly_data();
    void titleBarOnly();
    void selectCaptionsClearOfFrames_data();
    void selectCaptionsClearOfFrames();
};

// Expected positions are written in dialog units and converted to pixels by WindowUnits, so the
// comparisons follow the font's real size on the machine that runs them.
void TestPreviewDialogs::jumpForm()
{
    JumpDialog dialog(7, 12);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Jump to a Report Page"));
    const Qt::WindowFlags flags = dialog.windowFlags();
    // CustomizeWindowHint switches off Qt's default title bar hints, so only the ones asked for
    // explicitly remain; without it the absent menu and close button could come back by default.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowSystemMenuHint));
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    const WindowUnits units(windowFont(QStringLiteral("MS Sans Serif"), 10));
    // The width of 181 follows from the row of controls: Cancel starts at 134 and is 40 wide,
    // ending at 174, which leaves 7 units to the edge. The height of 26 is 7 above, 12 for the
    // controls and 7 below, with the status bar added in pixels.
    QCOMPARE(dialog.width(), units.toPixelsX(181));
    QCOMPARE(dialog.height(), units.toPixelsY(26) + dialog.statusBar()->height());
    QCOMPARE(dialog.pageSpinBox()->geometry(), units.toPixels(QRect(30, 7, 50, 12)));
    QCOMPARE(dialog.okButton()->geometry(), units.toPixels(QRect(89, 7, 40, 12)));
    QCOMPARE(dialog.cancelButton()->geometry(), units.toPixels(QRect(134, 7, 40, 12)));
    QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog.okButton()->isDefault());
    QCOMPARE(dialog.pageSpinBox()->statusTip(), QStringLiteral("Select a page of the report"));
    QCOMPARE(dialog.okButton()->statusTip(), QStringLiteral("Jump to the selected page"));
    QCOMPARE(dialog.cancelButton()->statusTip(), QStringLiteral("Cancel this selection"));
    // The focused spin box's message shows in the status bar.
    QTRY_COMPARE(dialog.statusBar()->currentMessage(),
                 QStringLiteral("Select a page of the report"));
}

// The rows start from page 7 of 12. Three up gives 10 and two down gives 5, while 20 either way
// would pass the ends (27 and -13) and must stop at 12 and 1 without wrapping round.
void TestPreviewDialogs::jumpSteps_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("shown");
    QTest::newRow("up 3") << 3 << 10;
    QTest::newRow("up to the end") << 20 << 12;
    QTest::newRow("down 2") << -2 << 5;
    QTest::newRow("down to the start") << -20 << 1;
}

void TestPreviewDialogs::jumpSteps()
{
    QFETCH(int, steps);
    QFETCH(int, shown);
    JumpDialog dialog(7, 12);
    QCOMPARE(dialog.pageSpinBox()->value(), 7);
    // The sign of steps picks the direction and its size the number of single steps. With 20 up,
    // the fifth step reaches 12 and the other 15 must leave it there.
    for (int i = 0; i < std::abs(steps); ++i) {
        if (steps > 0)
            dialog.pageSpinBox()->stepUp();
        else
            dialog.pageSpinBox()->stepDown();
    }
    QCOMPARE(dialog.pageSpinBox()->value(), shown);
}

// Page 7 of 12, the box changed to 3: Cancel gives 7, OK and Enter give 3.
void TestPreviewDialogs::jumpResult_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Cancel") << "cancel" << 7;
    QTest::newRow("Escape") << "escape" << 7;
    QTest::newRow("OK") << "ok" << 3;
    QTest::newRow("Enter") << "enter" << 3;
}

void TestPreviewDialogs::jumpResult()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    JumpDialog dialog(7, 12);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.pageSpinBox()->setFocus();
    // QSpinBox keeps its line edit protected, so the test reaches it as a child object.
    auto* edit = dialog.pageSpinBox()->findChild<QLineEdit*>();
    // Selecting the old text makes the typed 3 replace the 7 instead of being added beside it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("3"));
    // Escape and Return go to the line edit, where a user's focus would be after typing, so they
    // pass only if the spin box lets them through to the dialog. Return then has to act as the
    // default button.
    if (how == QLatin1String("cancel"))
        dialog.cancelButton()->click();
    else if (how == QLatin1String("escape"))
        QTest::keyClick(edit, Qt::Key_Escape);
    else if (how == QLatin1String("ok"))
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    else
        QTest::keyClick(edit, Qt::Key_Return);
    // The dialog is a local object, so it outlives its closing and its result can still be read.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.resultPage(), result);
}

void TestPreviewDialogs::jumpModal()
{
    // The timer must be queued before the call below, because that call does not return until the
    // dialog closes. The dialog's own event loop then runs the lambda, which finds the dialog as
    // the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<JumpDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->pageSpinBox()->setValue(11);
        dialog->okButton()->click();
    });
    // The dialog opens on page 2 and the lambda picks 11, so a returned 2 would mean the choice
    // was lost.
    QCOMPARE(PREVIEW::JUMPTOPAGE(2, 12), 11);
}

void TestPreviewDialogs::selectForm()
{
    qint32 across = 2;
    qint32 down = 5;
    SelectDisplayDialog dialog(across, down);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change the Report Display"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowSystemMenuHint));
    const WindowUnits units(windowFont(QStringLiteral("MS Sans Serif"), 10));
    QCOMPARE(dialog.size(), units.toPixels(QSize(141, 64)));
    QCOMPARE(dialog.acrossSpinBox()->value(), 2);
    QCOMPARE(dialog.downSpinBox()->value(), 5);
    QCOMPARE(dialog.acrossSpinBox()->maximum(), 10);
    QCOMPARE(dialog.downSpinBox()->minimum(), 1);
    // The button ends at 98 + 40 = 138 across and 47 + 14 = 61 down, 3 units short of the dialog's
    // 141 by 64 on both sides.
    QCOMPARE(dialog.okButton()->geometry(), units.toPixels(QRect(98, 47, 40, 14)));
    QStringList groups;
    for (const QWidget* child : dialog.findChildren<QWidget*>()) {
        if (child->inherits("QGroupBox"))
            groups << child->property("title").toString();
    }
    // The comparison includes the order in which findChildren() meets the groups, so creating them
    // in another order in the dialog fails here even if the form looks the same.
    QCOMPARE(groups, (QStringList{"Pages Displayed", "Across", "Down"}));
}

void TestPreviewDialogs::selectWritesTheCallersVariables()
{
    qint32 across = 1;
    qint32 down = 1;
    // Queued first for the same reason as in jumpModal: SELECTDISPLAY holds this function until
    // the dialog is closed.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<SelectDisplayDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        for (int i = 0; i < 3; ++i)
            dialog->acrossSpinBox()->stepUp();
        dialog->downSpinBox()->setValue(3);
        dialog->okButton()->click();
    });
    PREVIEW::SELECTDISPLAY(across, down);
    // Three steps up from 1 give 4, and down is set to 3. The two results differ, so swapped
    // variables would be noticed.
    QCOMPARE(across, 4);
    QCOMPARE(down, 3);
}

void TestPreviewDialogs::selectTypedValueCommittedByOk()
{
    qint32 across = 1;
    qint32 down = 1;
    SelectDisplayDialog dialog(across, down);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.downSpinBox()->setFocus();
    auto* edit = dialog.downSpinBox()->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("7"));
    // click() presses the button without moving the keyboard focus, so the spin box gets no
    // focus-out event to commit its text. The typed 7 must reach the caller's variable all the
    // same, and across, which was not touched, must keep its 1.
    dialog.okButton()->click();
    QCOMPARE(down, 7);
    QCOMPARE(across, 1);
}

// Both dialogs ask the window manager for a title bar only: no system menu, no minimise,
// maximise, help or close button (their forms have no system menu).
void TestPreviewDialogs::titleBarOnly_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("jump") << "jump";
    QTest::newRow("select") << "select";
}

void TestPreviewDialogs::titleBarOnly()
{
    QFETCH(QString, dialog);
    qint32 across = 2;
    qint32 down = 2;
    QWidget owner; // the preview window that opens the dialog
    owner.resize(400, 300);
    owner.show();
    // The owner is shown first so that it has a native window; the transient parent check at the
    // end compares against its handle.
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // Declared after owner and the two variables, so the dialog is destroyed before them. In the
    // other order the owner would delete its child dialog and the unique_ptr would delete it
    // again.
    std::unique_ptr<QDialog> shown;
    if (dialog == QLatin1String("jump"))
        shown = std::make_unique<JumpDialog>(3, 9, &owner);
    else
        shown = std::make_unique<SelectDisplayDialog>(across, down, &owner);
    shown->show();
    // windowHandle() is null until the native window exists, so the checks below have to wait for
    // the show.
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const Qt::WindowFlags wanted = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // An exact comparison, so one extra hint fails it. The flags are checked on the widget and
    // again on the native window, which is what the window manager gets.
    QCOMPARE(shown->windowFlags(), wanted);
    QCOMPARE(shown->windowHandle()->flags(), wanted);
    // The hints window managers honour: a fixed size (no resize, no maximise) and a dialog
    // that belongs to its owner's window (WM_TRANSIENT_FOR).
    QWindow* window = shown->windowHandle();
    QCOMPARE(window->minimumSize(), shown->size());
    QCOMPARE(window->maximumSize(), shown->size());
    QCOMPARE(window->type(), Qt::Dialog);
    QCOMPARE(window->transientParent(), owner.windowHandle());
}

void TestPreviewDialogs::selectCaptionsClearOfFrames_data()
{
    // Each item must lie inside the contents of its holder: below the holder's caption and
    // frame line, clear of its sides, so no caption sits on a frame.
    QTest::addColumn<QString>("holder");
    // Both columns hold names that find() turns into widgets: a group box title, or one of
    // "window", "across box" and "down box".
    QTest::addColumn<QString>("item");
    QTest::newRow("Across in Pages Displayed") << "Pages Displayed"
                                               << "Across";
    QTest::newRow("Down in Pages Displayed") << "Pages Displayed"
                                             << "Down";
    QTest::newRow("across box in Across") << "Across"
                                          << "across box";
    QTest::newRow("down box in Down") << "Down"
                                      << "down box";
    QTest::newRow("Pages Displayed in the window") << "window"
                                                   << "Pages Displayed";
}

void TestPreviewDialogs::selectCaptionsClearOfFrames()
{
    QFETCH(QString, holder);
    QFETCH(QString, item);
    qint32 across = 2;
    qint32 down = 2;
    SelectDisplayDialog dialog(across, down);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The group search is recursive, so a group nested in another is found too. An unknown title
    // gives null, which the QVERIFY after the lookups catches before use.
    const auto find = [&](const QString& name) -> QWidget* {
        if (name == QLatin1String("window"))
            return &dialog;
        if (name == QLatin1String("across box"))
            return dialog.acrossSpinBox();
        if (name == QLatin1String("down box"))
            return dialog.downSpinBox();
        for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
            if (group->title() == name)
                return group;
        return nullptr;
    };
    const QWidget* outer = find(holder);
    const QWidget* inner = find(item);
    QVERIFY(outer && inner);
    // Both rectangles are moved into the dialog's coordinates, since each widget measures from its
    // own corner. The holder counts without its margins, the item with its whole size.
    const QRect contents(outer->mapTo(&dialog, outer->contentsRect().topLeft()),
                         outer->contentsRect().size());
    const QRect placed(inner->mapTo(&dialog, QPoint(0, 0)), inner->size());
    // contains() accepts an item that touches the edge of the contents; one pixel beyond fails.
    QVERIFY2(contents.contains(placed),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 is not inside %6 at %7,%8 %9x%10")
                            .arg(item)
                            .arg(placed.x())
                            .arg(placed.y())
                            .arg(placed.width())
                            .arg(placed.height())
                            .arg(holder)
                            .arg(contents.x())
                            .arg(contents.y())
                            .arg(contents.width())
                            .arg(contents.height())));
    // Only the window row goes on to the OK button, which belongs to no row of its own: it must
    // lie in the window and not overlap the outer group.
    if (holder == QLatin1String("window")) {
        const QRect ok(dialog.okButton()->mapTo(&dialog, QPoint(0, 0)), dialog.okButton()->size());
        QVERIFY(contents.contains(ok));
        QVERIFY(!ok.intersects(placed));
    }
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPreviewDialogs)
#include "tst_previewdialogs.moc"
