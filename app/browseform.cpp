/*
 * Turns a JSON window definition into a BrowseForm and finds its controls by number. The loader
 * reads the window-wide values first, then the controls in array order, and hands back either a
 * complete form or a failure message, never a half-filled form. Absent or wrongly typed values
 * fall back to defaults, so a definition is refused only by the explicit checks on the file, the
 * root object, the size, the list formats and the control numbers. The number lookup also serves
 * the loader itself, to detect duplicates.
 */
#include "app/browseform.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace colvane {

// The result points into the controls list, so it must not be kept once the list changes or the
// form is gone.
const FormControl* BrowseForm::control(int number) const
{
    for (const FormControl& c : controls)
        if (c.number == number)
            return &c;
    return nullptr;
}

Result<BrowseForm> loadBrowseForm(const QString& path)
{
    using R = Result<BrowseForm>;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return R::failure(QStringLiteral("The window definition %1 could not be opened: %2")
                              .arg(path, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A failed parse gives a null document, so this one test covers both broken syntax and a top
    // level that is not an object.
    if (!document.isObject())
        return R::failure(QStringLiteral("The window definition %1 is not valid: %2")
                              .arg(path, parseError.errorString()));
    const QJsonObject root = document.object();

    BrowseForm form;
    form.title = root.value(QStringLiteral("title")).toString();
    form.clientUnits = QSize(root.value(QStringLiteral("width")).toInt(),
                             root.value(QStringLiteral("height")).toInt());
    const QJsonObject font = root.value(QStringLiteral("font")).toObject();
    form.fontFamily = font.value(QStringLiteral("family")).toString();
    form.fontPointSize = font.value(QStringLiteral("pointSize")).toInt(8);
    form.fontBold = font.value(QStringLiteral("bold")).toBool();
    form.resizable = root.value(QStringLiteral("resizable")).toBool();
    form.maximizeBox = root.value(QStringLiteral("maximizeBox")).toBool();
    form.minimizeBox = root.value(QStringLiteral("minimizeBox")).toBool(true);
    // Either side being zero or negative is enough: a width of 300 without a height gives 300 x 0
    // and is refused.
    if (form.clientUnits.isEmpty())
        return R::failure(QStringLiteral("The window definition %1 has no size.").arg(path));

    for (const QJsonValue& value : root.value(QStringLiteral("controls")).toArray()) {
        const QJsonObject o = value.toObject();
        FormControl c;
        c.number = o.value(QStringLiteral("number")).toInt();
        c.kind = o.value(QStringLiteral("kind")).toString();
        c.text = o.value(QStringLiteral("text")).toString();
        c.rectUnits = QRect(
            o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
            o.value(QStringLiteral("width")).toInt(), o.value(QStringLiteral("height")).toInt());
        c.parent = o.value(QStringLiteral("parent")).toInt();
        c.isDefault = o.value(QStringLiteral("default")).toBool();
        c.icon = o.value(QStringLiteral("icon")).toString();
        if (c.kind == QLatin1String("list")) {
            const auto columns = parseListFormat(o.value(QStringLiteral("format")).toString());
            // The number is filled in first, then path and reason together in one pass, so a
            // percent sign in the path is not taken for a placeholder.
            if (!columns)
                return R::failure(
                    QStringLiteral("The list format of control %1 in %2 is not valid: %3")
                        .arg(c.number)
                        .arg(path, columns.error()));
            c.columns = columns.value();
        }
        // A missing number reads as 0, which as a parent means the window. The control is not in
        // the list yet, so with 1, 2, 2 the third one finds the second.
        if (c.number <= 0 || form.control(c.number))
            return R::failure(QStringLiteral("The window definition %1 has a control without a "
                                             "unique number.")
                                  .arg(path));
        form.controls.append(c);
    }
    return form;
}

} // namespace colvane
