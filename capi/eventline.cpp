// SPDX-License-Identifier: MIT
#include "capi/eventline.h"

#include "platform/events.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace colvane {

namespace {
// Writes an event as JSON text member by member, because a QJsonObject keeps its keys sorted and
// cannot hold the fixed order. eventLine first settles the list of keys, then joins keys and
// values, both encoded by Qt so that quoting and escaping are right.
QByteArray valueJson(const QJsonValue& value)
{
    // A one-element array is the shortest way to have Qt write any value as JSON.
    QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: [5] becomes 5.
    return json.mid(1, json.size() - 2);
}

QByteArray keyJson(const QString& key)
{
    return valueJson(QJsonValue(key));
}
} // namespace

QByteArray eventLine(const QJsonObject& event)
{
    QStringList keys;
    if (event.contains(QStringLiteral("event")))
        keys.append(QStringLiteral("event"));
    for (const QString& key : events::memberOrder())
        if (event.contains(key))
            keys.append(key);
    for (const QString& key : event.keys()) // alphabetical
        if (key != QLatin1String("event") && !events::memberOrder().contains(key))
            keys.append(key);

    QByteArray line = "{";
    for (const QString& key : keys) {
        // A line of length 1 holds just the opening brace, so the first member gets no comma.
        if (line.size() > 1)
            line += ',';
        line += keyJson(key) + ':' + valueJson(event.value(key));
    }
    line += '}';
    return line;
}

} // namespace colvane
