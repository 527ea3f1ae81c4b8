// SPDX-License-Identifier: MIT
#pragma once
// Pictures for the report's image control: a picture file is decoded once for the size it is
// drawn at, with format and size limits, and written as PNG beside the run's page files so
// that every page refers to the same prepared file. Natural sizes are form millimetres (1/25 inch).
#include "platform/status.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace colvane {

struct PreparedPicture
{
    QString path;     // the PNG written by preparePicture
    QSizeF naturalMm; // from the picture's dots per metre; 96 dots per inch when it gives none
};

// Largest picture accepted, in pixels each way.
constexpr int MaxPicturePixels = 8192;
// Largest picture file read: an uncompressed picture of the largest size, with room for its
// headers. Only regular files are read.
constexpr qint64 MaxPictureFileBytes =
    qint64(MaxPicturePixels) * MaxPicturePixels * 4 + 1024 * 1024;

// The picture formats that the image control reads ("bmp", "jpeg", "gif", "png").
QStringList pictureFormats();

// Pixels per inch of what a picture is prepared at: the PDF writer's resolution for pictures,
// so that a picture prepared for its drawn size is embedded as it is.
constexpr int PreparedPictureDpi = 300;

// Decodes `sourceFile` and writes it as PNG to `pngPath`, at no more pixels than the picture
// is drawn with: `drawnMm` is the size it is drawn at (form millimetres; a side of 0 is the
// picture's natural size), and the picture is decoded straight at PreparedPictureDpi of that
// size when it has more pixels (a large file is never decoded whole for a small drawing). The
// PNG is stored uncompressed: it is a side file that is read back soon, and the PDF writer
// compresses the picture once. Unreadable, foreign or oversized pictures, and files that are
// not regular or larger than MaxPictureFileBytes, give an error value (logged) and write
// nothing.
Result<PreparedPicture> preparePicture(const QString& sourceFile, const QString& pngPath,
                                       QSizeF drawnMm = {});

} // namespace colvane
