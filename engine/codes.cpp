// SPDX-License-Identifier: MIT
#include "engine/codes.h"

#include <memory>
#include <zint.h>

namespace colvane {

namespace {

// Lets the unique_ptr in layOutCode give the symbol back through libzint's own delete call, so
// that every early failure return there releases it.
struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// Decides two things in layOutCode: the input mode given to libzint, and whether modules are kept
// square and centred or stretched to the box's height.
bool isMatrix(Symbology symbology)
{
    return symbology == Symbology::Qr || symbology == Symbology::DataMatrix;
}

// A module of the encoded symbol: libzint keeps a row's modules as bits, the lowest first.
bool dark(const zint_symbol& symbol, int row, int column)
{
    // Eight modules share a byte: column 10 is bit 2 of byte 1 (10 >> 3 = 1, 10 & 7 = 2).
    return (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

QString mm(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

// The match is exact, case included. These names are not the ones symbologyName() returns: "QR
// code" gives nothing here.
std::optional<Symbology> symbologyNamed(const QString& name)
{
    if (name == QLatin1String("qr"))
        return Symbology::Qr;
    if (name == QLatin1String("dataMatrix"))
        return Symbology::DataMatrix;
    if (name == QLatin1String("code128"))
        return Symbology::Code128;
    if (name == QLatin1String("ean13"))
        return Symbology::Ean13;
    return std::nullopt;
}

QString symbologyName(Symbology symbology)
{
    switch (symbology) {
    case Symbology::Qr:
        return QStringLiteral("QR code");
    case Symbology::DataMatrix:
        return QStringLiteral("Data Matrix");
    case Symbology::Code128:
        return QStringLiteral("Code 128");
    case Symbology::Ean13:
        return QStringLiteral("EAN-13");
    }
    return {};
}

int defaultQuietZone(Symbology symbology)
{
    switch (symbology) {
    case Symbology::Qr:
        return 4;
    case Symbology::DataMatrix:
        return 1;
    case Symbology::Code128:
        return 10;
    case Symbology::Ean13:
        return 11;
    }
    return 4;
}

Result<PageCode> layOutCode(Symbology symbology, const QString& text, double xMm, double yMm,
                            QSizeF sizeMm, int quietZone)
{
    using R = Result<PageCode>;
    if (text.isEmpty())
        return R::failure(QStringLiteral("its text is empty"));
    if (symbology == Symbology::Ean13) {
        // 12 digits and the check digit libzint adds, or 13 with a check digit it verifies;
        // nothing else (libzint would make an EAN-8 or an add-on of other texts).
        bool digits = text.size() == 12 || text.size() == 13;
        // Compares with '0' to '9' instead of asking QChar for a digit, so that digits of other
        // scripts are refused here and not passed on as multi-byte UTF-8.
        for (const QChar c : text)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digits)
            return R::failure(
                QStringLiteral("an EAN-13 holds 12 or 13 digits, not '%1'").arg(text));
    }
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return R::failure(QStringLiteral("no memory to encode it"));
    switch (symbology) {
    case Symbology::Qr:
        symbol->symbology = BARCODE_QRCODE;
        break;
    case Symbology::DataMatrix:
        symbol->symbology = BARCODE_DATAMATRIX;
        break;
    case Symbology::Code128:
        symbol->symbology = BARCODE_CODE128;
        break;
    case Symbology::Ean13:
        symbol->symbology = BARCODE_EANX;
        break;
    }
    // Matrix codes carry the text's UTF-8 bytes as they are; Code 128 holds Latin-1, to which
    // libzint converts the UTF-8 (refusing what Latin-1 lacks).
    symbol->input_mode = isMatrix(symbology) ? DATA_MODE : UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray bytes = text.toUtf8();
    const int error = ZBarcode_Encode(
        symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    // Results below ZINT_ERROR are warnings: the symbol was still made and is used.
    if (error >= ZINT_ERROR) {
        QString why = QString::fromLatin1(symbol->errtxt);
        if (const qsizetype colon = why.indexOf(QLatin1String(": ")); colon >= 0)
            why = why.mid(colon + 2); // libzint's message without its number
        return R::failure(
            QStringLiteral("the %1 cannot hold it: %2").arg(symbologyName(symbology), why));
    }
    const int rows = symbol->rows;
    const int columns = symbol->width;
    if (rows < 1 || columns < 1)
        return R::failure(QStringLiteral("the %1 came out empty").arg(symbologyName(symbology)));

    PageCode code;
    // The text as the caller gave it: an EAN-13 given as 12 digits is kept here without its check
    // digit.
    code.alt = text;
    // A negative quiet zone counts as none; otherwise it would make the divisors below smaller and
    // let bars reach outside the box.
    const int q = std::max(0, quietZone);
    if (isMatrix(symbology)) {
        // The tighter direction sets the module. 21 x 21 modules with a quiet zone of 4 need 29
        // each way: in a box of 29 x 40 mm the module is min(1, 1.38) = 1 mm, and centring starts
        // the symbol 4 mm from the left and 9.5 mm from the top. What is left over only widens the
        // quiet zone.
        const double module =
            std::min(sizeMm.width() / (columns + 2 * q), sizeMm.height() / (rows + 2 * q));
        // Also refuses a box with an empty or negative side, whose module comes out at 0 or less.
        if (module < MinCodeModuleMm)
            return R::failure(QStringLiteral("it needs %1 x %2 modules and a quiet zone of %3, "
                                             "too many for %4 x %5 mm")
                                  .arg(columns)
                                  .arg(rows)
                                  .arg(q)
                                  .arg(mm(sizeMm.width()), mm(sizeMm.height())));
        code.moduleWidthMm = code.moduleHeightMm = module;
        code.xMm = xMm + (sizeMm.width() - columns * module) / 2;
        code.yMm = yMm + (sizeMm.height() - rows * module) / 2;
    } else {
        // Only the width sets the module: 95 modules with a quiet zone of 11 make 117, so a box
        // 58.5 mm wide gives 0.5 mm modules and the bars start 5.5 mm in.
        const double module = sizeMm.width() / (columns + 2 * q);
        if (module < MinCodeModuleMm || sizeMm.height() < MinCodeModuleMm)
            return R::failure(QStringLiteral("it needs %1 modules and a quiet zone of %2 on "
                                             "each side, too many for %3 mm")
                                  .arg(columns)
                                  .arg(q)
                                  .arg(mm(sizeMm.width())));
        code.moduleWidthMm = module;
        code.moduleHeightMm = sizeMm.height() / rows;
        code.xMm = xMm + q * module;
        code.yMm = yMm;
    }
    // Each horizontal run of dark modules becomes one bar, so that no seams show between its
    // modules. A row 1110010 gives a bar at 0 of width 3 and one at 5 of width 1. Rows are not
    // merged with each other: every bar is one module high. Positions count modules from the
    // symbol's corner, without the quiet zone, and drawPage() multiplies them by the module size.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns;) {
            if (!dark(*symbol, row, column)) {
                ++column;
                continue;
            }
            int end = column;
            // The bound is tested first, so that no module past the row's end is read. The run
            // holds at least the module just found dark, so no bar has width 0, which decodePage()
            // would refuse.
            while (end < columns && dark(*symbol, row, end))
                ++end;
            code.bars.append(CodeBar{quint16(column), quint16(row), quint16(end - column), 1});
            column = end;
        }
    return code;
}

} // namespace colvane
