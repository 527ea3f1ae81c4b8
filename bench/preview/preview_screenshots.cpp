// preview_screenshots OUTDIR: shows a 12-page report in the preview window, in a 3 x 2 grid
// and then one page at Page Width, and saves the window's grabs as OUTDIR/preview-grid.png
// and OUTDIR/preview-zoom.png; then finds "Customer 1" (the find bar, the match highlighted on
// the zoomed page: preview-find.png) and opens the Save as PDF dialog (preview-save.png). Run under
// a real X server (docs/screenshots.sh uses Xvfb).
#include "preview/findbar.h"
#include "preview/model/findresults.h"
#include "preview/pagegrid.h"
#include "preview/pageoutputdialog.h"
#include "preview/previewspinbox.h"
#include "preview/previewwindow.h"
#include "preview/zoompagewidget.h"
#include "samplepages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace colvane;

namespace {

bool save(QWidget& window, const QString& path)
{
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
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
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.activateWindow();
    for (int i = 0; i < 2; ++i)
        window.spinBox(PreviewControl::AcrossSpin)->stepUp(); // 3 across
    window.spinBox(PreviewControl::DownSpin)->stepUp();       // 2 down
    window.pageGrid()->setFocus();
    if (!QTest::qWaitFor([&] { return window.cellsComplete(); }, 30000))
        std::fprintf(stderr, "the cells did not complete\n");
    QTest::qWait(300);
    bool ok = save(window, QDir(outDir).filePath(QStringLiteral("preview-grid.png")));

    // Click the first cell: page 1 at Page Width.
    QTest::mouseClick(window.pageGrid(), Qt::LeftButton, {},
                      window.pageGrid()->cell(0).rect.center());
    QTest::qWait(300);
    ok = save(window, QDir(outDir).filePath(QStringLiteral("preview-zoom.png"))) && ok;

    // Find: the bar below the page, the current match in orange, the others in yellow.
    window.openFind();
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("Customer 1"));
    if (!QTest::qWaitFor([&] { return window.findResults().finished(); }, 30000))
        std::fprintf(stderr, "the find did not finish\n");
    window.findNext();
    window.findNext();
    QTest::qWait(300);
    ok = save(window, QDir(outDir).filePath(QStringLiteral("preview-find.png"))) && ok;

    // The Save as PDF dialog over the window, with a range typed.
    bool dialogSaved = false;
    QTimer::singleShot(400, [&] {
        auto* dialog = qobject_cast<PageOutputDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->pathEdit()->setText(QStringLiteral("/home/ana/Invoices March.pdf"));
        dialog->scopes()->button(int(PageScope::Pages))->setChecked(true);
        dialog->pagesEdit()->setText(QStringLiteral("1-3, 7"));
        QTest::qWait(200);
        // The dialog in its place over the window, as the user sees it.
        QPixmap shot = window.grab();
        {
            QPainter painter(&shot);
            painter.drawPixmap(dialog->geometry().topLeft() - window.geometry().topLeft(),
                               dialog->grab());
        }
        dialogSaved = shot.save(QDir(outDir).filePath(QStringLiteral("preview-save.png")));
        std::printf("%s %s\n", dialogSaved ? "wrote" : "could not write",
                    qPrintable(QDir(outDir).filePath(QStringLiteral("preview-save.png"))));
        dialog->reject();
    });
    window.saveAsPdfDialog();
    ok = dialogSaved && ok;
    return ok ? 0 : 1;
}
