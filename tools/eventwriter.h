#pragma once
// Writes the driver's events as compact JSON, one object per line, "event" first and the
// other members in a fixed, readable order (unknown members follow alphabetically).
// Each line is flushed at once so that a reader sees events as they happen.
#include <QByteArray>
#include <QJsonObject>
#include <cstdio>

namespace colvane {

QByteArray eventLine(const QJsonObject& event); // without the line end

class EventWriter
{
public:
    explicit EventWriter(FILE* out) : m_out(out) {}
    void write(const QJsonObject& event);

private:
    FILE* m_out;
};

} // namespace colvane
