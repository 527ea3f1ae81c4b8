// SPDX-License-Identifier: MIT
#pragma once
// What the PDF page builder and the document writer share inside printing/.
#include "printing/pdfwriter.h"

#include <QByteArray>
#include <QByteArrayView>

namespace colvane::pdfinternal {

constexpr double PointsPerPixel = 72.0 / PdfDocumentWriter::LayoutDpi;
// Compression levels (libdeflate): page streams are many and alike, so the fastest level,
// which keeps a page well under the size of other writers' pages; fonts, maps and pictures
// are written once per job and get the thorough level.
constexpr int PageDeflateLevel = 1;
constexpr int DeflateLevel = 9;
constexpr int PictureDeflateLevel = 6;
// Object streams (structure elements, pages): alike small dictionaries, written as they fill;
// the fastest level keeps a tagged flush as quick as before (level 6 saves a sixth of the bytes
// at about half again the time).
constexpr int PackedDeflateLevel = 1;
constexpr int PictureDeflateLevel_unused =
    0; // pictures can be large: thorough enough, quick enough

// zlib-format (FlateDecode) compression with libdeflate, one compressor per level and thread;
// empty when it fails.
QByteArray deflateBytes(QByteArrayView data, int level = DeflateLevel);

} // namespace colvane::pdfinternal
