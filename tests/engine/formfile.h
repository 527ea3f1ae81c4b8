// SPDX-License-Identifier: MIT
#pragma once
// Report forms of one's own in engine tests: a small form's JSON, and a form written to a file.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace colvane::test {

// A form that fits every sheet from A5 up: a 100 mm detail area, four bands, and `controls`
// (a JSON array) on the paper `paper` (a JSON value).
inline QByteArray smallFormJson(const QByteArray& controls, const QByteArray& paper = "\"A4\"")
{
    return R"({"format":"colvane-report-form","version":1,"unit":"mm","paper":)" + paper +
           R"(,"font":{"family":"Times New Roman","pointSize":9},)"
           R"("detailArea":{"x":10,"y":30,"width":100,"height":100},)"
           R"("bands":[{"kind":"pageHeader","number":0,"x":10,"y":10,"width":100,"height":10},)"
           R"({"kind":"detail","number":-1,"x":0,"y":0,"width":100,"height":4},)"
           R"({"kind":"pageFooter","number":0,"x":10,"y":140,"width":100,"height":9},)"
           R"({"kind":"pageForm","number":0,"x":10,"y":5,"width":100,"height":150}],)"
           R"("controls":)" +
           controls + "}";
}

// Writes `json` to "form.json" in `dir`; its path, or empty when it cannot be written.
inline QString writeFormFile(const QTemporaryDir& dir, const QByteArray& json)
{
    const QString path = dir.filePath(QStringLiteral("form.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return {};
    return path;
}

} // namespace colvane::test
