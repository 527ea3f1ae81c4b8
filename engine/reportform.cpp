// SPDX-License-Identifier: MIT
#include "engine/reportform.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace colvane {

namespace {

constexpr int MaxCoordinateMm = 1000; // far beyond any sheet; guards against nonsense values
constexpr int MaxControls = 1000;

const QHash<QString, BandKind>& bandKinds()
{
    static const QHash<QString, BandKind> kinds{
        {QStringLiteral("pageHeader"), BandKind::PageHeader},
        {QStringLiteral("detail"), BandKind::Detail},
        {QStringLiteral("pageFooter"), BandKind::PageFooter},
        {QStringLiteral("secondDetail"), BandKind::SecondDetail},
        {QStringLiteral("pageForm"), BandKind::PageForm}};
    return kinds;
}

const QHash<QString, ControlKind>& controlKinds()
{
    static const QHash<QString, ControlKind> kinds{
        {QStringLiteral("variableText"), ControlKind::VariableText},
        {QStringLiteral("fixedText"), ControlKind::FixedText},
        {QStringLiteral("image"), ControlKind::Image},
        {QStringLiteral("rule"), ControlKind::Rule}};
    return kinds;
}

const QHash<QString, TextAlign>& alignments()
{
    static const QHash<QString, TextAlign> kinds{{QStringLiteral("left"), TextAlign::Left},
                                                 {QStringLiteral("right"), TextAlign::Right},
                                                 {QStringLiteral("center"), TextAlign::Center},
                                                 {QStringLiteral("decimal"), TextAlign::Decimal}};
    return kinds;
}

// Reads the members of one JSON object, remembering the first problem met.
class Reader
{
public:
    QString error;

    int integer(const QJsonObject& o, const QString& key, const QString& where, int fallback,
                bool required, int low = -MaxCoordinateMm, int high = MaxCoordinateMm)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(where + QStringLiteral(": \"") + key + QStringLiteral("\" is missing"));
            return fallback;
        }
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d) || d < low || d > high) {
            fail(where + QStringLiteral(": \"") + key +
                 QStringLiteral("\" must be a whole number from ") + QString::number(low) +
                 QStringLiteral(" to ") + QString::number(high));
            return fallback;
        }
        return int(d);
    }

    double number(const QJsonObject& o, const QString& key, const QString& where, double fallback,
                  double low, double high)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return fallback;
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || !std::isfinite(d) || d < low || d > high) {
            fail(where + QStringLiteral(": \"") + key + QStringLiteral("\" is out of range"));
            return fallback;
        }
        return d;
    }

    QString text(const QJsonObject& o, const QString& key, const QString& where,
                 bool required = false)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(where + QStringLiteral(": \"") + key + QStringLiteral("\" is missing"));
            return {};
        }
        if (!v.isString()) {
            fail(where + QStringLiteral(": \"") + key + QStringLiteral("\" must be a text"));
            return {};
        }
        return v.toString();
    }

    bool flag(const QJsonObject& o, const QString& key, const QString& where)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return false;
        if (!v.isBool())
            fail(where + QStringLiteral(": \"") + key + QStringLiteral("\" must be true or false"));
        return v.toBool();
    }

    template <typename E>
    E choice(const QJsonObject& o, const QString& key, const QString& where,
             const QHash<QString, E>& names, E fallback, bool required)
    {
        const QString name = text(o, key, where, required);
        if (name.isEmpty() && !required && !o.contains(key))
            return fallback;
        const auto it = names.constFind(name);
        if (it == names.constEnd()) {
            fail(where + QStringLiteral(": unknown ") + key + QStringLiteral(" \"") + name +
                 QLatin1Char('"'));
            return fallback;
        }
        return *it;
    }

    void fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
    }
};

Result<FormDef> parseForm(const QJsonObject& root)
{
    Reader r;
    FormDef form;
    if (r.text(root, QStringLiteral("format"), QStringLiteral("form")) !=
        QLatin1String("colvane-report-form"))
        return Result<FormDef>::failure(QStringLiteral("not a report form"));
    const int version =
        r.integer(root, QStringLiteral("version"), QStringLiteral("form"), 0, true, 0, 1000);
    if (r.error.isEmpty() && version != 1)
        return Result<FormDef>::failure(QStringLiteral("unsupported form version ") +
                                        QString::number(version));
    form.paper = r.text(root, QStringLiteral("paper"), QStringLiteral("form"), true);
    if (r.error.isEmpty() && form.paper != QLatin1String("A4"))
        r.fail(QStringLiteral("form: only A4 paper is supported"));
    if (r.text(root, QStringLiteral("unit"), QStringLiteral("form"), true) != QLatin1String("mm"))
        r.fail(QStringLiteral("form: the unit must be \"mm\""));

    const QJsonObject font = root.value(QStringLiteral("font")).toObject();
    form.fontFamily = r.text(font, QStringLiteral("family"), QStringLiteral("font"), true);
    if (r.error.isEmpty() && form.fontFamily.trimmed().isEmpty())
        r.fail(QStringLiteral("font: the family is empty"));
    form.pointSize = r.number(font, QStringLiteral("pointSize"), QStringLiteral("font"), 0, 1, 200);
    if (form.pointSize <= 0)
        r.fail(QStringLiteral("font: \"pointSize\" is missing"));

    const QJsonObject area = root.value(QStringLiteral("detailArea")).toObject();
    const QString areaName = QStringLiteral("detailArea");
    form.detailAreaXMm = r.integer(area, QStringLiteral("x"), areaName, 0, true);
    form.detailAreaYMm = r.integer(area, QStringLiteral("y"), areaName, 0, true);
    form.detailAreaWidthMm = r.integer(area, QStringLiteral("width"), areaName, 0, true, 1);
    form.detailAreaHeightMm = r.integer(area, QStringLiteral("height"), areaName, 0, true, 1);

    QSet<BandKind> seenBands;
    const QJsonArray bands = root.value(QStringLiteral("bands")).toArray();
    for (qsizetype i = 0; i < bands.size() && r.error.isEmpty(); ++i) {
        const QJsonObject o = bands.at(i).toObject();
        const QString where = QStringLiteral("band ") + QString::number(i + 1);
        BandDef band;
        band.kind = r.choice(o, QStringLiteral("kind"), where, bandKinds(), BandKind::Detail, true);
        band.number = r.integer(o, QStringLiteral("number"), where, 0, true, -2, 0);
        band.xMm = r.integer(o, QStringLiteral("x"), where, 0, true);
        band.yMm = r.integer(o, QStringLiteral("y"), where, 0, true);
        band.widthMm = r.integer(o, QStringLiteral("width"), where, 0, true, 0);
        band.heightMm = r.integer(o, QStringLiteral("height"), where, 0, true, 0);
        if (r.error.isEmpty() && seenBands.contains(band.kind))
            r.fail(where + QStringLiteral(": the band kind appears twice"));
        seenBands.insert(band.kind);
        form.bands.append(band);
    }
    for (BandKind needed :
         {BandKind::PageHeader, BandKind::Detail, BandKind::PageFooter, BandKind::PageForm})
        if (r.error.isEmpty() && !seenBands.contains(needed))
            r.fail(QStringLiteral(
                "form: a page header, detail, page footer and page form band are needed"));

    QSet<int> numbers;
    const QJsonArray controls = root.value(QStringLiteral("controls")).toArray();
    if (controls.size() > MaxControls)
        r.fail(QStringLiteral("form: too many controls"));
    for (qsizetype i = 0; i < controls.size() && r.error.isEmpty(); ++i) {
        const QJsonObject o = controls.at(i).toObject();
        const QString where = QStringLiteral("control entry ") + QString::number(i + 1);
        ControlDef c;
        c.number = r.integer(o, QStringLiteral("number"), where, 0, false, 0, 9999);
        c.band = r.choice(o, QStringLiteral("band"), where, bandKinds(), BandKind::Detail, true);
        c.kind = r.choice(o, QStringLiteral("kind"), where, controlKinds(), ControlKind::FixedText,
                          true);
        c.text = r.text(o, QStringLiteral("text"), where);
        c.picture = r.text(o, QStringLiteral("picture"), where);
        c.binding = r.text(o, QStringLiteral("binding"), where);
        c.xMm = r.integer(o, QStringLiteral("x"), where, 0, true);
        c.yMm = r.integer(o, QStringLiteral("y"), where, 0, true);
        c.widthMm = r.integer(o, QStringLiteral("width"), where, 0, false, 0);
        c.heightMm = r.integer(o, QStringLiteral("height"), where, 0, false, 0);
        c.align = r.choice(o, QStringLiteral("align"), where, alignments(), TextAlign::Left, false);
        c.pointSize = r.number(o, QStringLiteral("pointSize"), where, 0, 1, 200);
        c.weight = r.integer(o, QStringLiteral("weight"), where, 0, false, 100, 900);
        c.hidden = r.flag(o, QStringLiteral("hidden"), where);
        if (!r.error.isEmpty())
            break;
        if (!seenBands.contains(c.band))
            r.fail(where + QStringLiteral(": its band is not defined"));
        else if (c.number != 0 && numbers.contains(c.number))
            r.fail(where + QStringLiteral(": control number ") + QString::number(c.number) +
                   QStringLiteral(" appears twice"));
        else if (c.kind == ControlKind::VariableText && c.binding.isEmpty())
            r.fail(where + QStringLiteral(": a variable text needs a binding"));
        else if (c.kind != ControlKind::Rule && c.number == 0)
            r.fail(where + QStringLiteral(": only rules may have no number"));
        numbers.insert(c.number);
        form.controls.append(c);
    }
    if (!r.error.isEmpty())
        return Result<FormDef>::failure(r.error);
    return form;
}

} // namespace

Result<FormDef> loadReportForm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<FormDef>::failure(QStringLiteral("The report form ") + path +
                                        QStringLiteral(" cannot be read: ") + file.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(4 * 1024 * 1024), &parseError);
    if (doc.isNull() || !doc.isObject())
        return Result<FormDef>::failure(QStringLiteral("The report form ") + path +
                                        QStringLiteral(" is not a JSON object: ") +
                                        parseError.errorString());
    Result<FormDef> form = parseForm(doc.object());
    if (!form)
        return Result<FormDef>::failure(QStringLiteral("The report form ") + path +
                                        QStringLiteral(" is invalid: ") + form.error());
    return form;
}

} // namespace colvane
