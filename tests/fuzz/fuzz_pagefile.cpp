// SPDX-License-Identifier: MIT
// The page-file reader on any bytes, as they stand and behind a valid header (so that the
// content checks are reached past the checksum). Every page it accepts must survive the round
// trip: decode(encode(decode(x))) == decode(x), and encoding it again gives the same bytes.
#include "engine/pagefile.h"

#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>

using namespace colvane;

namespace {

QByteArray withHeader(QByteArrayView payload)
{
    QByteArray out("CVPG\x01\0\0\0", 8);
    char b[4];
    qToLittleEndian<quint32>(quint32(payload.size()), b);
    out.append(b, 4);
    qToLittleEndian<quint32>(pageFileChecksum(payload), b);
    out.append(b, 4);
    out.append(payload.data(), payload.size());
    return out;
}

void checkRoundTrip(const QByteArray& bytes)
{
    const Result<PageDescription> page = decodePage(bytes);
    if (!page) {
        if (page.error().isEmpty())
            std::abort(); // every refusal names its reason
        return;
    }
    if (!pageLimitProblem(page.value()).isEmpty())
        std::abort(); // the reader accepted a page the writer would refuse
    const QByteArray encoded = encodePage(page.value());
    const Result<PageDescription> again = decodePage(encoded);
    if (!again || !(again.value() == page.value()))
        std::abort();
    PageDescription fitted = page.value();
    fitToPageLimits(fitted);
    if (!(fitted == page.value()) || encodePage(again.value()) != encoded)
        std::abort();
    (void)describePage(page.value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRoundTrip(input.toByteArray());
    if (size >= 16) // the same input as a payload
        checkRoundTrip(withHeader(input.sliced(16)));
    return 0;
}
