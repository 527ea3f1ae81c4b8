// SPDX-License-Identifier: MIT
// demo_screenshots OUTDIR: runs the demonstration program as a person would, under a real X
// server, against a private CUPS scheduler, and saves what the screen shows: the browse
// window, the printer selection, the preview of each demo report, and each printed page
// (the captured PDF rendered by pdftoppm). docs/screenshots.sh runs it under Xvfb. The
// program's code runs over libcolvane.so as in the executable; the preview window is reached
// through what it shows (its page cells as assistive technology sees them, its tooltips) and
// its invokable cellsComplete().
#include "app/browsewindow.h"
#include "app/mykovo.h"
#include "app/startup.h"
#include "e2e/e2eenvironment.h"
#include "e2e/modaldriver.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace colvane;
using namespace colvane::testing;

namespace {

constexpr int PrintedPageDpi = 96;

// What the X server shows where `window` is (its frame, when a window manager drew one).
bool grabScreen(QWidget* window, const QString& path)
{
    QTest::qWait(400);
    const QRect frame = window->frameGeometry();
    QScreen* screen = window->screen();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const bool saved = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Whether every visible page cell of the preview window shows its page.
bool cellsComplete(QWidget* preview)
{
    bool complete = false;
    return QMetaObject::invokeMethod(preview, "cellsComplete", Qt::DirectConnection,
                                     Q_RETURN_ARG(bool, complete)) &&
           complete;
}

// The preview's page cells and the middle of the first one, in the cells' own coordinates.
std::pair<QWidget*, QPoint> firstPageCell(QWidget* preview)
{
    for (QWidget* grid : preview->findChildren<QWidget*>())
        if (grid->inherits("colvane::PageGrid"))
            if (QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(grid))
                if (QAccessibleInterface* first = cells->child(0))
                    return {grid, grid->mapFromGlobal(first->rect().center())};
    return {nullptr, {}};
}

bool savePrintedPage(CupsFixture& cups, const QString& path)
{
    const QString job = cups.waitForJobFile();
    const bool saved = !job.isEmpty() && pdfPageToPng(job, path, PrintedPageDpi);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    E2eEnvironment environment;
    const bool ready = environment.start();
    QApplication application(argc, argv);
    if (!ready) {
        std::fprintf(stderr, "%s\n", qPrintable(environment.why()));
        return 1;
    }
    if (const QString missing = missingPopplerTools(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QDir().mkpath(out.path());
    const QString outDir = out.absolutePath();

    // A first start: an empty current folder and a new default profile.
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));

    const ProgramStartup startup;
    if (!startup.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(startup.failure()));
        return 1;
    }
    MyKovo mykovo;
    BrowseWindow* window = mykovo.window();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return 1;
    window->activateWindow();
    bool ok = grabScreen(window, outDir + QStringLiteral("/browse-window.png"));

    QStringList failures;
    QStringList messages;
    const auto grabPreview = [&](const QString& name) {
        return [&, name](QWidget* preview) {
            preview->setGeometry(preview->screen()->availableGeometry().adjusted(0, 0, -180, 0));
            if (!QTest::qWaitFor([preview] { return cellsComplete(preview); }, 60000))
                failures << QStringLiteral("the preview cells did not complete");
            // A click on the page shows it at Page Width, where its texts can be read.
            const auto [cells, middle] = firstPageCell(preview);
            if (cells)
                QTest::mouseClick(cells, Qt::LeftButton, {}, middle);
            else
                failures << QStringLiteral("the preview shows no page cell");
            ok = grabScreen(preview, outDir + QLatin1Char('/') + name) && ok;
            if (QAbstractButton* print = previewButton(preview, 17))
                print->click();
            else
                preview->close();
        };
    };

    // "Print 1": the printer selection, the preview, Print, the notice.
    {
        ModalDriver driver;
        driver.expect("QPrintDialog", [&](QWidget* dialog) {
            if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers")))
                printers->setCurrentIndex(printers->findText(CaptureQueue));
            ok = grabScreen(dialog, outDir + QStringLiteral("/printer-selection.png")) && ok;
            choosePrinter(CaptureQueue, &failures)(dialog);
        });
        driver.expect("colvane::PreviewWindow", grabPreview(QStringLiteral("preview-print1.png")));
        driver.expect("QMessageBox", readMessage(&messages));
        driver.start();
        QTest::mouseClick(window->button(5), Qt::LeftButton);
        driver.finish();
        failures += driver.failures();
        ok = savePrintedPage(environment.cups(),
                             outDir + QStringLiteral("/printed-page-print1.png")) &&
             ok;
    }
    // "Print 2-NoIni": the preview, Print, the notice.
    {
        ModalDriver driver;
        driver.expect("colvane::PreviewWindow", grabPreview(QStringLiteral("preview-print2.png")));
        driver.expect("QMessageBox", readMessage(&messages));
        driver.start();
        QTest::mouseClick(window->button(6), Qt::LeftButton);
        driver.finish();
        failures += driver.failures();
        ok = savePrintedPage(environment.cups(),
                             outDir + QStringLiteral("/printed-page-print2.png")) &&
             ok;
    }
    for (const QString& message : std::as_const(messages))
        std::printf("message: %s\n", qPrintable(message));
    for (const QString& failure : std::as_const(failures))
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    return ok && failures.isEmpty() ? 0 : 1;
}
