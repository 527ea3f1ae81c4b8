#include "tools/scriptline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace colvane {

namespace {
ScriptLine malformed(const QString& why)
{
    ScriptLine line;
    line.kind = ScriptLine::Kind::Malformed;
    line.why = why;
    return line;
}

const char* itemName(int index)
{
    switch (index) {
    case 0:
        return "the method (item 1)";
    case 1:
        return "item 2";
    default:
        return "item 3";
    }
}
} // namespace

ScriptLine parseScriptLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#'))
        return {};

    if (!line.startsWith('['))
        return malformed(QStringLiteral("a JSON array of 1 to 3 strings or nulls is expected"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        return malformed(QStringLiteral("not valid JSON (%1 at offset %2)")
                             .arg(error.errorString())
                             .arg(error.offset));
    if (!document.isArray())
        return malformed(QStringLiteral("a JSON array of 1 to 3 strings or nulls is expected"));
    const QJsonArray items = document.array();
    if (items.isEmpty() || items.size() > 3)
        return malformed(
            QStringLiteral("the array has %1 items; 1 to 3 are expected").arg(items.size()));

    std::optional<QString> texts[3];
    for (int i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        if (item.isString())
            texts[i] = item.toString();
        else if (!item.isNull())
            return malformed(
                QStringLiteral("%1 is neither a string nor null").arg(QLatin1String(itemName(i))));
    }
    if (!texts[0])
        return malformed(QStringLiteral("the method (item 1) must be a string"));

    ScriptLine out;
    out.kind = ScriptLine::Kind::Call;
    out.call = {*texts[0], texts[1], texts[2]};
    return out;
}

} // namespace colvane
