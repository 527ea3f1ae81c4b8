// SPDX-License-Identifier: MIT
// The thumbnail side of the preview: the byte-bounded LRU cache and the renderer that
// draws page files on worker threads and drops requests that are no longer wanted.
#include "preview/pages/pageimagecache.h"
#include "preview/pages/thumbnailrenderer.h"
#include "samplepages.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace colvane;

namespace {

QImage imageOf(int width, int height) // width x height x 4 bytes
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

PageImageKey keyOf(int page, int width = 10, int height = 10)
{
    return PageImageKey{page, QSize(width, height)};
}

} // namespace

class TestThumbnails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cacheEvictsLeastRecentlyUsed();
    void cacheKeepsWithinItsBound();
    void rendererDrawsPages();
    void rendererDropsStaleRequests();
    void unreadablePageIsDrawnWithTheReason();
};

void TestThumbnails::cacheEvictsLeastRecentlyUsed()
{
    PageImageCache cache(3 * 400); // room for three 10 x 10 pictures
    for (int page = 1; page <= 3; ++page)
        cache.insert(keyOf(page), imageOf(10, 10));
    QVERIFY(!cache.find(keyOf(1)).isNull()); // 1 is now the most recently used
    cache.insert(keyOf(4), imageOf(10, 10));
    QVERIFY(cache.contains(keyOf(1)));
    QVERIFY(!cache.contains(keyOf(2)));
    QVERIFY(cache.contains(keyOf(3)));
    QVERIFY(cache.contains(keyOf(4)));
    // The same page at another size is another picture.
    QVERIFY(!cache.contains(keyOf(1, 20, 10)));
    QCOMPARE(cache.bytes(), 3 * 400);
    // Replacing a picture does not count it twice.
    cache.insert(keyOf(4), imageOf(10, 10));
    QCOMPARE(cache.bytes(), 3 * 400);
    QCOMPARE(cache.count(), 3);
}

void TestThumbnails::cacheKeepsWithinItsBound()
{
    PageImageCache cache(10'000);
    for (int page = 1; page <= 1000; ++page) {
        cache.insert(keyOf(page, 10 + page % 7, 10), imageOf(10 + page % 7, 10));
        QVERIFY(cache.bytes() <= cache.boundBytes());
    }
    QVERIFY(cache.contains(keyOf(1000, 10 + 1000 % 7, 10)));
    cache.insert(keyOf(5000, 100, 100), imageOf(100, 100)); // 40,000 bytes: larger than the bound
    QVERIFY(!cache.contains(keyOf(5000, 100, 100)));
    QVERIFY(cache.bytes() <= cache.boundBytes());
    cache.clear();
    QCOMPARE(cache.bytes(), 0);
}

void TestThumbnails::rendererDrawsPages()
{
    QTemporaryDir dir;
    const PageQueue queue = testing::writeSamplePages(dir.path(), 3);
    QCOMPARE(queue.count(), 3);
    ThumbnailRenderer renderer;
    QSignalSpy ready(&renderer, &ThumbnailRenderer::pageReady);
    QList<ThumbnailRequest> requests;
    for (int page = 1; page <= 3; ++page)
        requests.append(ThumbnailRequest{keyOf(page, 140, 198), queue.pageFile(page), 1.0});
    requests.append(requests.first()); // asked twice, drawn once
    renderer.request(requests);
    QTRY_VERIFY(renderer.isIdle());
    QCOMPARE(ready.count(), 3);
    const QImage first = renderer.image(keyOf(1, 140, 198));
    QCOMPARE(first.size(), QSize(140, 198));
    int dark = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            dark += qGray(first.pixel(x, y)) < 160;
    QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
    // Cached pictures are not drawn again.
    renderer.request(requests);
    QVERIFY(renderer.isIdle());
    QCOMPARE(ready.count(), 3);
}

void TestThumbnails::rendererDropsStaleRequests()
{
    QTemporaryDir dir;
    const PageQueue queue = testing::writeSamplePages(dir.path(), 2);
    ThumbnailRenderer renderer;
    QList<ThumbnailRequest> many;
    for (int n = 1; n <= 400; ++n)
        many.append(ThumbnailRequest{keyOf(n, 300, 420), queue.pageFile(1 + n % 2), 1.0});
    renderer.request(many);
    const int started = renderer.runningCount();
    QVERIFY(started >= 1);
    // The view moved on: only two new pictures are wanted.
    renderer.request({ThumbnailRequest{keyOf(1001, 50, 70), queue.pageFile(1), 1.0},
                      ThumbnailRequest{keyOf(1002, 50, 70), queue.pageFile(2), 1.0}});
    QVERIFY(renderer.pendingCount() <= 2);
    QTRY_VERIFY(renderer.isIdle());
    QVERIFY(renderer.cache().contains(keyOf(1001, 50, 70)));
    QVERIFY(renderer.cache().contains(keyOf(1002, 50, 70)));
    // Only what was already being drawn finished; the rest was never drawn.
    QVERIFY2(renderer.cache().count() <= started + 2,
             qPrintable(QString::number(renderer.cache().count())));
}

void TestThumbnails::unreadablePageIsDrawnWithTheReason()
{
    QTemporaryDir dir;
    const QImage image = ThumbnailRenderer::renderPageFile(
        dir.filePath(QStringLiteral("missing.cvpg")), QSize(200, 280), 1.0, 1);
    QCOMPARE(image.size(), QSize(200, 280));
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    bool marked = false;
    for (int y = 0; y < image.height() && !marked; ++y)
        for (int x = 0; x < image.width() && !marked; ++x)
            marked = image.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(marked);
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
