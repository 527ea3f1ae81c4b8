// SPDX-License-Identifier: MIT
// The logo loader on any bytes given as the picture file: every result is a value (a picture
// within the size limits, written as a PNG that reads back at that size, or a refusal).
#include "engine/logo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace colvane;

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv); // image format plugins
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString source = folder->filePath(QStringLiteral("logo"));
    const QString png = folder->filePath(QStringLiteral("picture-1.png"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QFile::remove(png);
    const Result<PreparedPicture> picture = preparePicture(source, png);
    if (!picture) {
        if (picture.error().isEmpty() || QFile::exists(png))
            std::abort(); // a refusal says why and leaves nothing
        return 0;
    }
    const QImage back(picture.value().path);
    if (back.isNull() || back.width() > MaxPicturePixels || back.height() > MaxPicturePixels ||
        !(picture.value().naturalMm.width() > 0) || !(picture.value().naturalMm.height() > 0))
        std::abort();
    return 0;
}
