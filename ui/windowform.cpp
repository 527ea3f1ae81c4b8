// SPDX-License-Identifier: MIT
#include "ui/windowform.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace colvane {

namespace {

// Reads a window form from a JSON file into a WindowForm and answers lookups on its controls. The
// loader goes from the whole to the parts: file, JSON, format tag, window fields, then one control
// at a time, and it returns at the first failed check, so a caller gets either a complete form or
// one error text. Absent optional keys fall back to defaults instead of failing. The lookups scan
// the control list in order and rely on the loader having made nonzero numbers unique.
const QLatin1String FormatTag("colvane-window-form");

// Kinds listed here may keep number 0, which control() can't find. A kind that code must look up
// by number doesn't belong here.
bool mayGoWithoutNumber(const QString& kind)
{
    return kind == QLatin1String("separator") || kind == QLatin1String("prompt") ||
           kind == QLatin1String("group");
}

// How an error names a control: by its number, or by its place in the list when it has none.
QString controlName(const WindowFormControl& c, qsizetype place)
{
    if (c.number != 0)
        return QStringLiteral("control %1").arg(c.number);
    // The place counts from 0 in the loader and from 1 in the message, so the first entry reads
    // "place 1".
    return QStringLiteral("the control in place %1").arg(place + 1);
}

// A missing key or a value that isn't a whole number reads as 0, so a form without a "toolbar"
// object gets a rectangle of zero size at 0, 0.
QRect rectOf(const QJsonObject& o)
{
    return QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                 o.value(QLatin1String("width")).toInt(), o.value(QLatin1String("height")).toInt());
}

} // namespace

const WindowFormControl* WindowForm::control(int number) const
{
    // Several controls may share number 0, so a match on it would return an arbitrary unnumbered
    // one.
    if (number == 0)
        return nullptr;
    // The result points into this form's own list, so it holds only as long as the form lives and
    // its controls stay unchanged.
    for (const WindowFormControl& c : controls)
        if (c.number == number)
            return &c;
    return nullptr;
}

QList<WindowFormControl> WindowForm::children(int parent) const
{
    QList<WindowFormControl> result;
    // Toolbar controls also carry parent 0, because their parent is the text "toolbar". Without
    // the onToolbar test, children(0) would return them among the window's own controls.
    for (const WindowFormControl& c : controls)
        if (c.parent == parent && !c.onToolbar)
            result.append(c);
    return result;
}

const QList<QString>& windowFormKinds()
{
    static const QList<QString> kinds = {
        QStringLiteral("list"),  QStringLiteral("button"),    QStringLiteral("sheet"),
        QStringLiteral("tab"),   QStringLiteral("menu"),      QStringLiteral("item"),
        QStringLiteral("check"), QStringLiteral("separator"), QStringLiteral("prompt"),
        QStringLiteral("spin"),  QStringLiteral("group")};
    return kinds;
}

Result<WindowForm> loadWindowForm(const QString& path)
{
    using R = Result<WindowForm>;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return R::failure(QStringLiteral("The window form %1 cannot be opened: %2")
                              .arg(path, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // This catches both broken JSON, which yields a null document, and sound JSON of another
    // shape: "[]" parses without error and is reported as "not an object".
    if (!document.isObject())
        return R::failure(QStringLiteral("The window form %1 is not valid JSON: %2")
                              .arg(path, parseError.error == QJsonParseError::NoError
                                             ? QStringLiteral("not an object")
                                             : parseError.errorString()));
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("format")).toString() != FormatTag)
        return R::failure(
            QStringLiteral("The window form %1 has no format tag \"%2\".").arg(path, FormatTag));

    WindowForm form;
    form.window = root.value(QLatin1String("window")).toString();
    form.title = root.value(QLatin1String("title")).toString();
    const QJsonObject font = root.value(QLatin1String("font")).toObject();
    // Passing the field's current value as the fallback keeps the defaults declared in WindowForm
    // when a key is absent. An empty family given in the file does replace the default, and
    // formFont then handles it.
    form.fontFamily = font.value(QLatin1String("family")).toString(form.fontFamily);
    form.fontPointSize = font.value(QLatin1String("pointSize")).toInt(form.fontPointSize);
    form.fontBold = font.value(QLatin1String("bold")).toBool();
    form.clientUnits = QSize(root.value(QLatin1String("width")).toInt(),
                             root.value(QLatin1String("height")).toInt());
    form.maximized = root.value(QLatin1String("maximized")).toBool();
    form.resizable = root.value(QLatin1String("resizable")).toBool();
    form.maximizeBox = root.value(QLatin1String("maximizeBox")).toBool();
    // Unlike the other flags, this one is on unless the form turns it off.
    form.minimizeBox = root.value(QLatin1String("minimizeBox")).toBool(true);
    form.minimumWidthUnits = root.value(QLatin1String("minimumWidth")).toInt();
    for (const QJsonValue zone : root.value(QLatin1String("statusZones")).toArray())
        form.statusZones.append(zone.toInt());
    form.toolbarUnits = rectOf(root.value(QLatin1String("toolbar")).toObject());
    form.background = root.value(QLatin1String("background")).toString();
    // QSize::isEmpty is true when either side is 0 or less, so 200 by 0 fails for a window that
    // isn't maximized. A maximized one may have 0 by 0, but a negative side fails for both.
    if (form.clientUnits.width() < 0 || form.clientUnits.height() < 0 ||
        (!form.maximized && form.clientUnits.isEmpty()))
        return R::failure(QStringLiteral("The window form %1 has no size.").arg(path));

    QSet<int> numbers;
    const QJsonArray controls = root.value(QLatin1String("controls")).toArray();
    for (qsizetype place = 0; place < controls.size(); ++place) {
        // An entry that isn't an object becomes an empty one, and its empty kind fails the kind
        // check below.
        const QJsonObject o = controls.at(place).toObject();
        WindowFormControl c;
        c.number = o.value(QLatin1String("number")).toInt();
        c.kind = o.value(QLatin1String("kind")).toString();
        // The parent is either a number or the text "toolbar". Text converts to 0, so a toolbar
        // control ends up with parent 0 and only onToolbar sets it apart.
        const QJsonValue parent = o.value(QLatin1String("parent"));
        c.onToolbar = parent.toString() == QLatin1String("toolbar");
        c.parent = parent.toInt();
        c.text = o.value(QLatin1String("text")).toString();
        c.rectUnits = rectOf(o);
        c.message = o.value(QLatin1String("message")).toString();
        c.tooltip = o.value(QLatin1String("tooltip")).toString();
        c.icon = o.value(QLatin1String("icon")).toString();
        c.buddy = o.value(QLatin1String("buddy")).toInt();
        c.low = o.value(QLatin1String("low")).toInt(c.low);
        c.high = o.value(QLatin1String("high")).toInt(c.high);
        c.disabled = o.value(QLatin1String("disabled")).toBool();
        c.isDefault = o.value(QLatin1String("default")).toBool();

        const QString name = controlName(c, place);
        // The kind is checked first because the number rule after it depends on the kind.
        if (!windowFormKinds().contains(c.kind))
            return R::failure(QStringLiteral("The window form %1: %2 has an unknown kind \"%3\".")
                                  .arg(path, name, c.kind));
        // A negative number fails for every kind, even a separator; 0 fails only for kinds that
        // need a number.
        if (c.number < 0 || (c.number == 0 && !mayGoWithoutNumber(c.kind)))
            return R::failure(
                QStringLiteral("The window form %1: the %2 in place %3 needs a positive number.")
                    .arg(path, c.kind)
                    .arg(place + 1));
        // Zero is left out of the duplicate test, so a form can hold many unnumbered separators.
        if (c.number != 0 && numbers.contains(c.number))
            return R::failure(QStringLiteral("The window form %1: two controls are numbered %2.")
                                  .arg(path)
                                  .arg(c.number));
        if (c.rectUnits.width() < 0 || c.rectUnits.height() < 0)
            return R::failure(
                QStringLiteral("The window form %1: %2 has a negative size.").arg(path, name));
        // Only lists have their "format" text parsed; on other kinds the key is ignored and the
        // columns stay empty.
        if (c.kind == QLatin1String("list")) {
            const Result<QList<ListColumn>> columns =
                parseListFormat(o.value(QLatin1String("format")).toString());
            if (!columns)
                return R::failure(
                    QStringLiteral("The window form %1: the list format of %2 is not valid: %3")
                        .arg(path, name, columns.error()));
            c.columns = columns.value();
        }
        if (c.number != 0)
            numbers.insert(c.number);
        // Appending in file order is what gives children() its form order.
        form.controls.append(c);
    }
    return form;
}

} // namespace colvane
