#pragma once
// One line of a colvane-run script: a JSON array of one to three items, each a string or
// null (method, second and third parameter). A missing item or null is an omitted
// parameter; "" is an empty text. Blank lines and lines starting with '#' are skipped.
#include <QByteArray>
#include <QString>
#include <optional>

namespace colvane {

struct ScriptCall
{
    QString method;
    std::optional<QString> param2;
    std::optional<QString> param3;
};

struct ScriptLine
{
    enum class Kind { Skip, Call, Malformed };
    Kind kind = Kind::Skip;
    ScriptCall call;
    QString why; // Malformed only: what is wrong with the line
};

ScriptLine parseScriptLine(const QByteArray& line);

} // namespace colvane
