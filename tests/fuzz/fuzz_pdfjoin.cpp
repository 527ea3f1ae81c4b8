// fuzz-requires: printing/pdfjoin.h
// The PDF joiner's parser on any bytes: the first byte is the page count the part must hold,
// the rest the part. Every result is a value; a part it accepts joins into a document of
// exactly those pages, and the joined document is accepted again as one part.
#include "printing/pdfjoin.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

using namespace colvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int pages = data[0] % 8;
    const QByteArrayView part(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PdfJoin join(out);
    const Status appended = join.append(part, pages);
    if (!appended) {
        if (appended.message.isEmpty())
            std::abort();
        return 0;
    }
    if (join.pageCount() != pages || !join.finish())
        std::abort();
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    PdfJoin rejoin(again);
    if (!rejoin.append(out.data(), pages) || !rejoin.finish())
        std::abort();
    return 0;
}
