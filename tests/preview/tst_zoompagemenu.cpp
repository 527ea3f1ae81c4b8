// SPDX-License-Identifier: MIT
// The zoomed page's context menu: Copy and Select None act on the texts selected by a drag,
// and neither is offered without a selection.
#include "modalanswer.h"
#include "preview/pages/zoompagewidget.h"
#include "samplepages.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace colvane;

namespace {

// Opens the page's context menu as a right click at `at` does, and runs `act` on the menu
// once it is shown (it then closes it, by choosing an action or not).
void withMenu(ZoomPageWidget& page, const QPoint& at, const std::function<void(QMenu&)>& act)
{
    bool shown = false;
    testing::whenModalUp([&](QWidget* up) {
        auto* menu = qobject_cast<QMenu*>(up);
        if (!menu)
            return;
        shown = true;
        act(*menu);
        if (menu->isVisible())
            menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, page.mapToGlobal(at));
    QApplication::sendEvent(&page, &event);
    QVERIFY(shown);
}

// Chooses the action of `menu` named `text` as a person does: highlighted, then Enter.
void choose(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            menu.setActiveAction(action);
    QTest::keyClick(&menu, Qt::Key_Return);
}

} // namespace

class TestZoomPageMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuActsOnTheSelection()
    {
        QTemporaryDir dir;
        QString error;
        const PageQueue pages = testing::prepareWindowTest(dir.path(), 1, &error);
        QVERIFY2(!pages.isEmpty(), qPrintable(error));
        ZoomPageWidget page;
        page.setPageFile(pages.pageFile(1), 1);
        QVERIFY2(page.error().isEmpty(), qPrintable(page.error()));
        page.resize(794, 1123);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QPoint inside(40, 40);

        const auto offered = [&] {
            QStringList out;
            withMenu(page, inside, [&out](QMenu& menu) {
                for (const QAction* action : menu.actions())
                    out << action->text() + (action->isEnabled() ? "" : " (off)");
            });
            return out.join(QStringLiteral(", "));
        };
        QCOMPARE(offered(), QStringLiteral("&Copy (off), Select &None (off)"));

        // The first two detail lines, as a drag over them selects them.
        page.selectTexts(page.boxInWidget(QRectF(21, 57, 99, 17)));
        QVERIFY(!page.selectedTexts().isEmpty());
        QCOMPARE(offered(), QStringLiteral("&Copy, Select &None"));
        QApplication::clipboard()->clear();
        withMenu(page, inside, [](QMenu& menu) { choose(menu, QStringLiteral("&Copy")); });
        QCOMPARE(QApplication::clipboard()->text(), page.selectedText());
        QVERIFY(!page.selectedText().isEmpty());
        withMenu(page, inside, [](QMenu& menu) { choose(menu, QStringLiteral("Select &None")); });
        QVERIFY(page.selectedTexts().isEmpty());
    }
};

QTEST_MAIN(TestZoomPageMenu)
#include "tst_zoompagemenu.moc"
