// SPDX-License-Identifier: MIT
// preview_screenshots OUTDIR: shows a 12-page report in the preview window, in a 3 x 2 grid
// (the keyboard's frame on its second cell) and then one page at Page Width, and saves the
// window's grabs as OUTDIR/preview-grid.png and OUTDIR/preview-zoom.png, and with texts
// selected on the zoomed page by a drag, OUTDIR/preview-select.png; then the two dialogs over it,
// as the screen shows them (with the window manager's title bar, when one runs), as
// OUTDIR/change-display-dialog.png and OUTDIR/jump-dialog.png; then finds "Customer 1" (the find
// bar, the matches marked on the zoomed page: OUTDIR/preview-find.png) and shows the Save as PDF
// dialog with a range (OUTDIR/preview-save.png). Run under a real X server (docs/screenshots.sh
// uses Xvfb with a window manager).
#include "preview/dialogs/jumpdialog.h"
#include "preview/dialogs/selectdisplaydialog.h"
#include "preview/find/findbar.h"
#include "preview/model/findresults.h"
#include "preview/output/pageoutputdialog.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/pages/zoomview.h"
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"
#include "samplepages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace colvane;

namespace {

bool save(QWidget& window, const QString& path)
{
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// What the X server shows where `dialog` is: its frame, when a window manager drew one.
bool saveScreenOf(QWidget& dialog, const QString& path)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog, 20000))
        return false;
    QTest::qWait(500); // the window manager's frame
    const QRect frame = dialog.frameGeometry();
    const QPixmap shot =
        dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const bool saved = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    // What the window manager offers for the dialog and the hints it was given.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(dialog.winId()),
                 QStringLiteral("_NET_WM_ALLOWED_ACTIONS"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                 QStringLiteral("WM_TRANSIENT_FOR"), QStringLiteral("_MOTIF_WM_HINTS"),
                 QStringLiteral("WM_NORMAL_HINTS")});
    if (xprop.waitForFinished(5000))
        std::printf("%s", xprop.readAllStandardOutput().constData());
    dialog.close();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(outDir);
    QTemporaryDir pages;
    QString error;
    const PageQueue queue = testing::writeSamplePages(pages.path(), 12, &error);
    if (queue.count() != 12) {
        std::fprintf(stderr, "cannot write the pages: %s\n", qPrintable(error));
        return 1;
    }

    PreviewWindow window(queue);
    window.resize(1180, 860);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000)) {
        std::fprintf(stderr, "the preview window was not shown\n");
        return 1;
    }
    window.activateWindow();
    for (int i = 0; i < 2; ++i)
        window.spinBox(PreviewControl::AcrossSpin)->stepUp(); // 3 across
    window.spinBox(PreviewControl::DownSpin)->stepUp();       // 2 down
    window.pageGrid()->setFocus();
    QTest::keyClick(window.pageGrid(), Qt::Key_Right); // the keyboard's frame on cell 2
    if (!QTest::qWaitFor([&] { return window.cellsComplete(); }, 30000))
        std::fprintf(stderr, "the cells did not complete\n");
    QTest::qWait(300);
    bool ok = save(window, QDir(outDir).filePath(QStringLiteral("preview-grid.png")));

    // Click the first cell: page 1 at Page Width.
    QTest::mouseClick(window.pageGrid(), Qt::LeftButton, {},
                      window.pageGrid()->cell(0).rect.center());
    QTest::qWait(300);
    ok = save(window, QDir(outDir).filePath(QStringLiteral("preview-zoom.png"))) && ok;

    // Texts selected on the zoomed page by a drag, ready for Ctrl+C.
    ZoomPageWidget* page = window.zoomPage();
    const auto at = [page](double xMm, double yMm) {
        return page->boxInWidget(QRectF(xMm, yMm, 0, 0)).topLeft().toPoint();
    };
    QTest::mousePress(page, Qt::LeftButton, {}, at(18, 46));
    QTest::mouseMove(page, at(120, 80));
    QTest::mouseMove(page, at(200, 110));
    QTest::mouseRelease(page, Qt::LeftButton, {}, at(200, 110));
    QTest::qWait(300);
    ok = save(window, QDir(outDir).filePath(QStringLiteral("preview-select.png"))) && ok;

    qint32 across = 3;
    qint32 down = 2;
    SelectDisplayDialog select(across, down, &window);
    ok = saveScreenOf(select, QDir(outDir).filePath(QStringLiteral("change-display-dialog.png"))) &&
         ok;
    JumpDialog jump(7, 12, &window);
    ok = saveScreenOf(jump, QDir(outDir).filePath(QStringLiteral("jump-dialog.png"))) && ok;

    // Find: the bar below the page, the current match in orange, the others in yellow.
    window.activateWindow();
    window.openFind();
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("Customer 1"));
    if (!QTest::qWaitFor([&] { return window.findResults().finished(); }, 30000))
        std::fprintf(stderr, "the find did not finish\n");
    window.findNext();
    window.findNext();
    QTest::qWait(300);
    ok = save(window, QDir(outDir).filePath(QStringLiteral("preview-find.png"))) && ok;

    // The continuous zoom view at 50%: the end of page 2 and the start of page 3, the gap
    // between them, the matches on both.
    window.action(PreviewControl::NoZoomItem + int(Zoom::Percent50))->trigger();
    window.zoomView()->verticalScrollBar()->setValue(int(window.zoomView()->pageTop(3)) -
                                                     window.zoomView()->viewport()->height() / 2);
    QTest::qWait(300);
    ok = save(window, QDir(outDir).filePath(QStringLiteral("preview-continuous.png"))) && ok;

    // The Save as PDF dialog over the window, with a range typed.
    PageOutputDialog saveDialog(PageOutputDialog::Kind::SavePdf, window.state(),
                                QStringLiteral("/home/ana/Invoices March.pdf"), {}, &window);
    saveDialog.scopes()->button(int(PageScope::Pages))->setChecked(true);
    saveDialog.pagesEdit()->setText(QStringLiteral("1-3, 7"));
    ok = saveScreenOf(saveDialog, QDir(outDir).filePath(QStringLiteral("preview-save.png"))) && ok;
    return ok ? 0 : 1;
}
