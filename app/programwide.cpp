// SPDX-License-Identifier: MIT
#include "app/programwide.h"

#include "capi/demoaccess.h"

#include <QDateTime>
#include <random>

namespace colvane {

QString IniFile;

namespace {
std::mt19937& generator()
{
    // Built on first use and shared by every caller, so draws made before any seeding come from
    // the engine's default seed.
    static std::mt19937 g;
    return g;
}

QString cutToCharacters(const QString& text, int capacity)
{
    // Counts characters (code points), so a surrogate pair is never split.
    int units = 0;
    int characters = 0;
    while (units < text.size() && characters < capacity) {
        // With capacity 2, the units a, high, low, b end at units = 3: the pair counts once and b
        // is dropped.
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
        ++characters;
    }
    return text.left(units);
}
} // namespace

void setIniFile(const QString& name)
{
    IniFile = cutToCharacters(name, IniFileCapacity);
}

void seedRandomGenerator(quint64 seed)
{
    // Both halves go in, so the seed's upper 32 bits count too.
    std::seed_seq sequence{quint32(seed), quint32(seed >> 32)};
    generator().seed(sequence);
}

void initialiseMainModule()
{
    seedRandomGenerator(quint64(QDateTime::currentMSecsSinceEpoch()));
    privateabi::setPreviewOutcome(0);
}

qint32 randomInteger(qint32 low, qint32 high)
{
    // The distribution requires low <= high; (9, 3) draws from 3 to 9.
    if (high < low)
        std::swap(low, high);
    std::uniform_int_distribution<qint32> draw(low, high);
    return draw(generator());
}

void REPORTNOTIFY(const QString&, const QString&, const QString&) {}

} // namespace colvane
