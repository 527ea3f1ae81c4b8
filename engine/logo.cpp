// SPDX-License-Identifier: MIT
#include "engine/logo.h"

#include "platform/boundedread.h"
#include "platform/formunits.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

namespace colvane {

namespace {

constexpr double MetresPerInch = 0.0254;
constexpr double DefaultDotsPerInch = 96.0;
constexpr int AllocationLimitMb = 512; // 8192 x 8192 x 4 bytes = 256 MB, with room to spare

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

Result<PreparedPicture> preparePicture(const QString& sourceFile, const QString& pngPath)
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
    const QImage image = reader.read();
    if (image.isNull())
        return R::failure(QStringLiteral("The picture %1 cannot be read: %2")
                              .arg(sourceFile, reader.errorString()));
    if (image.width() > MaxPicturePixels || image.height() > MaxPicturePixels)
        return R::failure(QStringLiteral("The picture %1 is too large.").arg(sourceFile));

    QSaveFile out(pngPath);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit())
        return R::failure(QStringLiteral("The picture %1 cannot be prepared: %2")
                              .arg(sourceFile, out.errorString()));

    PreparedPicture picture;
    picture.path = pngPath;
    picture.naturalMm = QSizeF(sideMm(image.width(), image.dotsPerMeterX()),
                               sideMm(image.height(), image.dotsPerMeterY()));
    return picture;
}

} // namespace colvane
