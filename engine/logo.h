#pragma once
// Pictures for the report's image control: a picture file is decoded once, with format and
// size limits, and written as PNG beside the run's page files so that every page refers to
// the same prepared file. Natural sizes are form millimetres (1/25 inch).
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

// The picture formats that the image control reads ("bmp", "jpeg", "gif", "png").
QStringList pictureFormats();

// Decodes `sourceFile` and writes it as PNG to `pngPath`. Unreadable, foreign or oversized
// pictures give an error value and write nothing.
Result<PreparedPicture> preparePicture(const QString& sourceFile, const QString& pngPath);

} // namespace colvane
