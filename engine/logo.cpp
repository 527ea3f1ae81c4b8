// SPDX-License-Identifier: MIT
#include "engine/logo.h"

#include "platform/boundedread.h"
#include "platform/formunits.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace colvane {

namespace {

constexpr double MetresPerInch = 0.0254;
constexpr double DefaultDotsPerInch = 96.0;
constexpr int AllocationLimitMb = 512; // 8192 x 8192 x 4 bytes = 256 MB, with room to spare
// From this many pixels a picture drawn smaller is decoded straight at the drawn size: below,
// decoding it whole and scaling is quicker (a 2000 x 1340 PNG: 75 + 7 ms against 101 ms), and
// above, the whole picture would take more memory than it is worth (64 MB here).
constexpr qint64 ScaledDecodeFromPixels = 16 * 1024 * 1024;
// Qt's PNG quality 100 stores the pixels without compression: a 2000 x 1340 picture is saved
// in 91 ms and read in 21 ms, against 1,063 ms and 67 ms at the default level.
constexpr int StoredPngQuality = 100;

// The resolution Qt gives an image whose file states none.
int unstatedDotsPerMetre()
{
    static const int dpm = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    return dpm;
}

double sideMm(int pixels, int dotsPerMetre)
{
    double dpi = DefaultDotsPerInch;
    if (dotsPerMetre > 0 && dotsPerMetre != unstatedDotsPerMetre())
        dpi = dotsPerMetre * MetresPerInch;
    return pixels / dpi * FormMmPerInch;
}

} // namespace

QStringList pictureFormats()
{
    return {QStringLiteral("bmp"), QStringLiteral("jpeg"), QStringLiteral("gif"),
            QStringLiteral("png")};
}

Result<PreparedPicture> preparePicture(const QString& sourceFile, const QString& pngPath,
                                       QSizeF drawnMm)
{
    using R = Result<PreparedPicture>;
    // Only a regular file of bounded size is read; a FIFO or a device is refused, not waited on.
    RegularFile source;
    QFile device;
    if (!source.open(sourceFile, MaxPictureFileBytes) ||
        !device.open(source.handle(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = QStringLiteral("The picture %1 cannot be read: %2.")
                                .arg(sourceFile, source.reason().isEmpty() ? device.errorString()
                                                                           : source.reason());
        qWarning().noquote() << why;
        return R::failure(why);
    }
    source.release(); // the QFile closes it
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(AllocationLimitMb);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    if (format.isEmpty() || !reader.canRead())
        return R::failure(QStringLiteral("The picture %1 cannot be read.").arg(sourceFile));
    if (!pictureFormats().contains(format == QLatin1String("jpg") ? QStringLiteral("jpeg")
                                                                  : format))
        return R::failure(
            QStringLiteral("The picture %1 is not in a format the report reads.").arg(sourceFile));
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > MaxPicturePixels || size.height() > MaxPicturePixels))
        return R::failure(QStringLiteral("The picture %1 is too large.").arg(sourceFile));

    // Drawn at a given size both ways, the picture needs no more pixels than that size holds at
    // PreparedPictureDpi (as the PDF writer counts them). A large picture is decoded straight
    // at that size (the decoder keeps a few rows, not the whole picture); a smaller one is
    // decoded whole and scaled, which is quicker for it (bench/README.md, "The logo").
    const auto pixelsFor = [](double mm) {
        return std::max(1, int(std::ceil(mm / FormMmPerInch * PreparedPictureDpi - 0.1)));
    };
    QSize wanted;
    if (size.isValid() && drawnMm.width() > 0 && drawnMm.height() > 0)
        wanted = QSize(std::min(size.width(), pixelsFor(drawnMm.width())),
                       std::min(size.height(), pixelsFor(drawnMm.height())));
    const bool smaller = wanted.isValid() && wanted != size;
    if (smaller && qint64(size.width()) * size.height() > ScaledDecodeFromPixels)
        reader.setScaledSize(wanted);
    QImage image = reader.read();
    if (image.isNull())
        return R::failure(QStringLiteral("The picture %1 cannot be read: %2")
                              .arg(sourceFile, reader.errorString()));
    if (image.width() > MaxPicturePixels || image.height() > MaxPicturePixels)
        return R::failure(QStringLiteral("The picture %1 is too large.").arg(sourceFile));
    // The natural size, from the picture's own pixels and resolution (a decoder that scales
    // scales the resolution with it).
    const QSizeF naturalMm(sideMm(image.width(), image.dotsPerMeterX()),
                           sideMm(image.height(), image.dotsPerMeterY()));
    if (smaller && image.size() != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QSaveFile out(pngPath);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG", StoredPngQuality) ||
        !out.commit())
        return R::failure(QStringLiteral("The picture %1 cannot be prepared: %2")
                              .arg(sourceFile, out.errorString()));

    PreparedPicture picture;
    picture.path = pngPath;
    picture.naturalMm = naturalMm;
    return picture;
}

} // namespace colvane
