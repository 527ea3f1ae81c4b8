/*
 * Reads a window's form from a JSON file into a PreviewForm and keeps three compiled-in forms for
 * the life of the program. loadPreviewForm() checks that the file opens, holds a JSON object and
 * names the right format, then copies the fields, giving absent ones a default. The window
 * accessors go through loadOrReport(), which logs a failure and turns it into an empty form.
 * control() and children() then search the control list in form order.
 */
#include "preview/previewform.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace colvane {

// Controls without a number carry 0, so control(0) finds nothing instead of the first of them. The
// pointer leads into the controls list and holds only while that list is unchanged.
const PreviewFormControl* PreviewForm::control(int number) const
{
    for (const PreviewFormControl& c : controls) {
        if (c.number == number && number != 0)
            return &c;
    }
    return nullptr;
}

// Toolbar controls have parent 0 as well; without the onToolbar test children(0) would return them
// among the window's own controls.
QList<PreviewFormControl> PreviewForm::children(int parent) const
{
    QList<PreviewFormControl> result;
    for (const PreviewFormControl& c : controls) {
        if (c.parent == parent && !c.onToolbar)
            result.append(c);
    }
    return result;
}

Result<PreviewForm> loadPreviewForm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<PreviewForm>::failure(
            QStringLiteral("Cannot open the form %1: %2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        return Result<PreviewForm>::failure(
            QStringLiteral("The form %1 is not valid JSON: %2").arg(path, error.errorString()));
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("format")).toString() != QLatin1String("colvane-window-form"))
        return Result<PreviewForm>::failure(
            QStringLiteral("The form %1 is not a window form").arg(path));

    PreviewForm form;
    form.window = root.value(QLatin1String("window")).toString();
    form.title = root.value(QLatin1String("title")).toString();
    const QJsonObject font = root.value(QLatin1String("font")).toObject();
    form.fontFamily = font.value(QLatin1String("family")).toString(QStringLiteral("MS Sans Serif"));
    // toInt() gives its default for a missing value and also for one that is not a whole number,
    // so 9.5 becomes 10 here.
    form.fontPointSize = font.value(QLatin1String("pointSize")).toInt(10);
    form.clientUnits = QSize(root.value(QLatin1String("width")).toInt(),
                             root.value(QLatin1String("height")).toInt());
    form.minimumWidthUnits = root.value(QLatin1String("minimumWidth")).toInt();
    for (const QJsonValue zone : root.value(QLatin1String("statusZones")).toArray())
        form.statusZones.append(zone.toInt());
    const QJsonObject toolbar = root.value(QLatin1String("toolbar")).toObject();
    form.toolbarUnits =
        QRect(toolbar.value(QLatin1String("x")).toInt(), toolbar.value(QLatin1String("y")).toInt(),
              toolbar.value(QLatin1String("width")).toInt(),
              toolbar.value(QLatin1String("height")).toInt());
    form.background = QColor(root.value(QLatin1String("background")).toString());

    for (const QJsonValue value : root.value(QLatin1String("controls")).toArray()) {
        const QJsonObject o = value.toObject();
        PreviewFormControl c;
        c.number = o.value(QLatin1String("number")).toInt();
        c.kind = o.value(QLatin1String("kind")).toString();
        // The parent is the word "toolbar" or a number. For the word, toInt() gives 0; for the
        // number 3, toString() gives no text, so onToolbar is false and parent is 3.
        const QJsonValue parent = o.value(QLatin1String("parent"));
        c.onToolbar = parent.toString() == QLatin1String("toolbar");
        c.parent = parent.toInt();
        c.text = o.value(QLatin1String("text")).toString();
        c.rectUnits = QRect(
            o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
            o.value(QLatin1String("width")).toInt(), o.value(QLatin1String("height")).toInt());
        c.message = o.value(QLatin1String("message")).toString();
        c.tooltip = o.value(QLatin1String("tooltip")).toString();
        c.icon = o.value(QLatin1String("icon")).toString();
        c.buddy = o.value(QLatin1String("buddy")).toInt();
        // A control without limits in the form gets the range 1 to 10.
        c.low = o.value(QLatin1String("low")).toInt(1);
        c.high = o.value(QLatin1String("high")).toInt(10);
        c.disabled = o.value(QLatin1String("disabled")).toBool();
        c.isDefault = o.value(QLatin1String("default")).toBool();
        // One control without a kind fails the whole load; the controls read so far are dropped
        // with the form.
        if (c.kind.isEmpty())
            return Result<PreviewForm>::failure(
                QStringLiteral("The form %1 has a control without a kind").arg(path));
        form.controls.append(c);
    }
    return form;
}

namespace {

PreviewForm loadOrReport(const QString& path)
{
    Result<PreviewForm> form = loadPreviewForm(path);
    if (!form) {
        qCritical("%s", qPrintable(form.error()));
        return PreviewForm{};
    }
    return form.value();
}

} // namespace

const PreviewForm& previewWindowForm()
{
    // Loaded by the first call and kept, so a failed load is logged once and the empty form stays.
    static const PreviewForm form = loadOrReport(QStringLiteral(":/forms/preview.json"));
    return form;
}

const PreviewForm& jumpWindowForm()
{
    static const PreviewForm form = loadOrReport(QStringLiteral(":/forms/jump.json"));
    return form;
}

const PreviewForm& selectWindowForm()
{
    static const PreviewForm form = loadOrReport(QStringLiteral(":/forms/select.json"));
    return form;
}

} // namespace colvane
