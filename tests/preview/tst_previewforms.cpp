// SPDX-License-Identifier: MIT
// The preview on pages of a form of one's own (docs/forms/letter-landscape.json, Letter
// landscape with "Page N of M"): every way the preview reads a page (the zoomed page, the
// thumbnails, find, Save as PDF, export) shows the page count of the report, and the sheet is
// drawn in the form's size and orientation.
#include "engine/pagestore.h"
#include "engine/renderer.h"
#include "engine/reportengine.h"
#include "engine/reportform.h"
#include "preview/find/findbar.h"
#include "preview/model/findresults.h"
#include "preview/output/pageoutputdialog.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/thumbnailrenderer.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/window/previewwindow.h"
#include "printing/pdftools.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace colvane;
namespace pc = colvane::PreviewControl;

namespace {

// Long side over short side in millimetres, about 1.294. The same sheet upright would give about
// 0.773, far outside the tolerances used below.
constexpr double LetterLandscapeAspect = 279.4 / 215.9;

// Keeps the page's own order, so the joined list also serves as a readable failure message.
QStringList textsOf(const PageDescription& page)
{
    QStringList out;
    for (const PageText& text : page.texts)
        out << text.text;
    return out;
}

} // namespace

// The tests share one printed report. initTestCase runs first and prints it into m_queue; the
// later tests open their own PreviewWindow on that queue and read it, so none depends on another.
// If the setup fails, Qt Test does not run them.
class TestPreviewForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void zoomedPageShowsTheCountOnTheFormsSheet();
    void thumbnailsShowTheCountOnTheFormsSheet();
    void findSearchesTheCount();
    void savedAndExportedPagesShowTheCount();

private:
    // Members are destroyed in reverse order, so the engine goes first, before the queue and store
    // whose addresses open() was given.
    QTemporaryDir m_dir;
    PageQueue m_queue;
    PageStore m_store;
    std::unique_ptr<ReportEngine> m_engine;
};

void TestPreviewForms::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The path is built from the source directory set at compile time, so the test does not depend
    // on the working directory.
    Result<FormDef> form =
        loadReportForm(QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/letter-landscape.json"));
    QVERIFY2(form.ok(), qPrintable(form.error()));
    m_engine = std::make_unique<ReportEngine>(form.value());
    QVERIFY(m_engine->open(&m_queue, &m_store));
    QVERIFY(m_engine->setX(13, 1));
    QVERIFY(m_engine->setHidden(13, false));
    // 70 lines at 32 a page make 32 + 32 + 6, so endPage() below has to close a third page that is
    // only partly filled.
    for (int line = 1; line <= 70; ++line) {
        QVERIFY(m_engine->setText(13, QStringLiteral("line %1").arg(line)));
        QVERIFY(m_engine->printDetail());
    }
    QVERIFY(m_engine->endPage());
    QCOMPARE(m_queue.count(), 3); // 32 lines a page
    // The page files keep the picture; the preview resolves it.
    QVERIFY(hasPageCounts(readPageFile(m_queue.pageFile(1)).value()));
}

void TestPreviewForms::zoomedPageShowsTheCountOnTheFormsSheet()
{
    PreviewWindow window(m_queue);
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Menu items for the zoom levels are numbered from NoZoomItem by the Zoom value, so the sum
    // finds the 100 percent action.
    window.action(pc::NoZoomItem + int(Zoom::Percent100))->trigger();
    ZoomPageWidget* page = window.zoomPage();
    QVERIFY(page);
    QVERIFY(!hasPageCounts(page->page()));
    QVERIFY2(textsOf(page->page()).contains(QStringLiteral("Page    1 of    3")),
             qPrintable(textsOf(page->page()).join(u'|')));
    QCOMPARE(page->page().paperMm.width() > page->page().paperMm.height(), true);
    // paperMm covers the page data and this the widget on screen. The tolerance of 0.01 leaves
    // room for rounding to whole pixels.
    const double aspect = double(page->width()) / page->height();
    QVERIFY2(std::abs(aspect - LetterLandscapeAspect) < 0.01, qPrintable(QString::number(aspect)));
    QTest::keyClick(&window, Qt::Key_End);
    // The widget is asked for again after the End key instead of trusting the earlier pointer.
    QVERIFY(window.zoomPage());
    QVERIFY(textsOf(window.zoomPage()->page()).contains(QStringLiteral("Page    3 of    3")));
}

void TestPreviewForms::thumbnailsShowTheCountOnTheFormsSheet()
{
    PreviewWindow window(m_queue);
    // The spy exists before the window is shown, so an early signal is recorded.
    QSignalSpy completed(&window, &PreviewWindow::cellsCompleted);
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The flag is checked first because wait() only notices signals that arrive after it is
    // called; cells already complete would otherwise run into the 20 second limit.
    QVERIFY(window.cellsComplete() || completed.wait(20000));
    const PageCell& cell = window.pageGrid()->cell(0);
    QCOMPARE(cell.pageNumber, 1);
    const double aspect = double(cell.rect.width()) / cell.rect.height();
    QVERIFY2(std::abs(aspect - LetterLandscapeAspect) < 0.03, qPrintable(QString::number(aspect)));
    // The cell's picture is the page drawn with its count, not with the stored picture.
    const QImage counted = ThumbnailRenderer::renderPageFile(m_queue.pageFile(1), cell.image.size(),
                                                             cell.image.devicePixelRatio(), 3);
    // A control picture with a total of 4. If it equalled the one with 3, the count would be
    // invisible at this size and the comparison with the cell would prove nothing.
    const QImage otherCount = ThumbnailRenderer::renderPageFile(
        m_queue.pageFile(1), cell.image.size(), cell.image.devicePixelRatio(), 4);
    QVERIFY(counted != otherCount);
    QCOMPARE(cell.image, counted);
}

void TestPreviewForms::findSearchesTheCount()
{
    PreviewWindow window(m_queue);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.openFind();
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("of    3"));
    // The search finishes through the event loop, so the count is read only once it reports the
    // end.
    QVERIFY(QTest::qWaitFor([&] { return window.findResults().finished(); }, 20000));
    QCOMPARE(window.findResults().count(), 3); // once a page
    // The match's box is measured on the resolved text: it lies within the page number.
    window.findNext();
    const FindHit* hit = window.findResults().current();
    QVERIFY(hit);
    QVERIFY(!hit->boxMm.isEmpty());
    QVERIFY2(hit->boxMm.right() <= 263.5, qPrintable(QString::number(hit->boxMm.right())));
}

void TestPreviewForms::savedAndExportedPagesShowTheCount()
{
    // QSKIP leaves the whole function, so without the tool the image export further down is not
    // tested either.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    PreviewWindow window(m_queue);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PageOutputChoice choice;
    // Leaving out page 1 separates report numbers from file positions: the two saved pages must
    // read 2 of 3 and 3 of 3, not 1 of 2 and 2 of 2.
    choice.pages = {2, 3};
    choice.path = m_dir.filePath(QStringLiteral("saved.pdf"));
    QCOMPARE(window.savePdf(choice).outcome, PageOutputResult::Outcome::Written);
    const QStringList pages = testing::pdfLayoutPages(choice.path);
    QCOMPARE(pages.size(), 2);
    const QRegularExpression second(QStringLiteral("Page\\s+2\\s+of\\s+3"));
    const QRegularExpression third(QStringLiteral("Page\\s+3\\s+of\\s+3"));
    QVERIFY2(second.match(pages.at(0)).hasMatch(), qPrintable(pages.at(0)));
    QVERIFY2(third.match(pages.at(1)).hasMatch(), qPrintable(pages.at(1)));
    QVERIFY(!pages.join(QString()).contains(QLatin1String("<<<#")));

    choice.pages = {1};
    choice.path = m_dir.filePath(QStringLiteral("page.png"));
    // At 50 dots an inch the 11 by 8.5 inch sheet is only about 550 by 425 pixels, which keeps the
    // comparison small.
    choice.dpi = 50;
    QCOMPARE(window.exportImages(choice).outcome, PageOutputResult::Outcome::Written);
    QImage image(choice.path);
    QVERIFY(image.width() > image.height()); // the landscape sheet
    // The expected picture is drawn here on white with the same size and a total of 3. The match
    // is exact, so a change to the export's background or render hints must be made here too.
    QImage expected(image.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderPage(painter, readPageForDrawing(m_queue.pageFile(1), 3).value(),
                   QRectF(QPointF(0, 0), QSizeF(expected.size())));
    }
    // The loaded PNG may have another pixel format, so it is converted to that of the expected
    // image first.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), expected);
}

// Defines main(), so these tests build as a program of their own.
QTEST_MAIN(TestPreviewForms)
#include "tst_previewforms.moc"
