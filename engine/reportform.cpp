// SPDX-License-Identifier: MIT
#include "engine/reportform.h"

#include "platform/pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace colvane {

namespace {

// Reads a report form from JSON into a FormDef and refuses it with one message when something does
// not hold. loadReportForm() reads the file and parses the JSON, then parseForm() fills the
// FormDef through a Reader, which keeps the first problem and returns fallback values after it.
// The order matters: paper before placement, bands before controls, controls before columns, and
// columns before the check of total bindings. Cross-checks run while no error is recorded, so they
// do not work on fallback values. The path and, for bad JSON, line and column are added to the
// message at the end.
constexpr int MaxCoordinateMm = 1000; // far beyond any sheet; guards against nonsense values
constexpr int MaxControls = 1000;

// The names are matched exactly, upper and lower case included. The table is built at the first
// call and shared from then on.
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
        {QStringLiteral("rule"), ControlKind::Rule},
        {QStringLiteral("code"), ControlKind::Code}};
    return kinds;
}

const QHash<QString, RuleStyle>& ruleStyleNames()
{
    static const QHash<QString, RuleStyle> styles = [] {
        QHash<QString, RuleStyle> named;
        // The position in ruleStyles is taken as the RuleStyle value, so the table and the
        // enumeration must keep the same order.
        for (quint8 code = 0; code < RuleStyleCount; ++code)
            named.insert(QLatin1String(colvane::ruleStyles[code].name), RuleStyle(code));
        return named;
    }();
    return styles;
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
    // Empty as long as nothing went wrong. Callers test it before they trust values read so far,
    // because a failed read returns its fallback and carries on.
    QString error;

    // The fallback is not held against the range, so a caller can pass one outside it to mark an
    // absent key: "weight" allows 100 to 900 and falls back to 0.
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
        // JSON has one number type, so whole numbers are told by their value: 3.0 passes as 3,
        // while 3.5 fails. The text "3" fails too, because it is no number in the JSON. The range
        // test also keeps the conversion to int below from overflowing.
        if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d) || d < low || d > high) {
            fail(where + QStringLiteral(": \"") + key +
                 QStringLiteral("\" must be a whole number from ") + QString::number(low) +
                 QStringLiteral(" to ") + QString::number(high));
            return fallback;
        }
        return int(d);
    }

    // Like integer(), but fractions are allowed and an absent key is never an error; a caller that
    // needs the value must recognise the fallback.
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

    // `required` asks for the key, not for content: an empty text passes and looks the same as an
    // absent one. Callers that need content test for it themselves.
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
        // A value of another type records the error and then reads as false, which is what
        // toBool() gives for anything but a boolean.
        if (!v.isBool())
            fail(where + QStringLiteral(": \"") + key + QStringLiteral("\" must be true or false"));
        return v.toBool();
    }

    // Reads a text and looks it up in `names`. An absent optional key gives the fallback, but a
    // key that is present must match, so an empty text is an error even where the key is optional.
    template <typename E>
    E choice(const QJsonObject& o, const QString& key, const QString& where,
             const QHash<QString, E>& names, E fallback, bool required)
    {
        const QString name = text(o, key, where, required);
        if (name.isEmpty() && !required && !o.contains(key))
            return fallback;
        const auto it = names.constFind(name);
        if (it == names.constEnd()) {
            // When a required key is absent, text() has already recorded that it is missing, and
            // fail() keeps that message instead of this one.
            fail(where + QStringLiteral(": unknown ") + key + QStringLiteral(" \"") + name +
                 QLatin1Char('"'));
            return fallback;
        }
        return *it;
    }

    // Only the first problem is kept, since later ones are often mere results of the fallback
    // values returned for it.
    void fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
    }
};

// One known paper. The sizes are real millimetres, and readPaper() converts them to form
// millimetres, of which 25 make an inch.
struct PaperSize
{
    const char* name;
    double widthMm, heightMm; // millimetres of the world, portrait
    const char* media;        // the self-describing media name printers know it by
};

constexpr PaperSize Papers[] = {
    {"A4", 210.0, 297.0, "iso_a4_210x297mm"},     {"A5", 148.0, 210.0, "iso_a5_148x210mm"},
    {"A3", 297.0, 420.0, "iso_a3_297x420mm"},     {"Letter", 215.9, 279.4, "na_letter_8.5x11in"},
    {"Legal", 215.9, 355.6, "na_legal_8.5x14in"},
};

// "paper": a name of Papers, or {"width": W, "height": H} in form millimetres; "orientation":
// "portrait", "landscape" or absent (the printer's own; the sheet is drawn portrait).
void readPaper(Reader& r, const QJsonObject& root, FormDef& form)
{
    const QString where = QStringLiteral("form");
    const QJsonValue paper = root.value(QStringLiteral("paper"));
    if (paper.isObject()) {
        const QJsonObject size = paper.toObject();
        // Both sides must be from 1 to 1000. A bad side comes back as 0 and the lines below still
        // run, but the recorded error makes parseForm() refuse the form at its end.
        const int width =
            r.integer(size, QStringLiteral("width"), QStringLiteral("paper"), 0, true, 1);
        const int height =
            r.integer(size, QStringLiteral("height"), QStringLiteral("paper"), 0, true, 1);
        form.paper = QStringLiteral("%1x%2").arg(width).arg(height);
        form.paperMm = QSizeF(width, height);
        // The media name wants real millimetres, so form millimetres are stretched by 25.4 / 25: a
        // sheet of 100 x 200 becomes custom_101.6x203.2mm.
        form.mediaName = QStringLiteral("custom_%1x%2mm")
                             .arg(QString::number(width * 25.4 / 25.0, 'f', 1),
                                  QString::number(height * 25.4 / 25.0, 'f', 1));
    } else {
        form.paper = r.text(root, QStringLiteral("paper"), where, true);
        const PaperSize* known = nullptr;
        for (const PaperSize& p : Papers)
            if (form.paper.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
                known = &p;
        if (!known) {
            // A missing or non-text "paper" has its own message already. Returning here also skips
            // the orientation, which has no sheet size to work on.
            if (r.error.isEmpty())
                r.fail(QStringLiteral("form: unknown paper \"%1\" (A4, A5, A3, Letter, Legal, or "
                                      "{\"width\": ..., \"height\": ...} in the form's unit)")
                           .arg(form.paper));
            return;
        }
        // The name was compared without regard to case; this stores the table's spelling, so "a4"
        // becomes "A4".
        form.paper = QLatin1String(known->name);
        // Real millimetres become form millimetres here, the opposite way to the custom size
        // above: A4's 210 x 297 turns into about 206.7 x 292.3, and placement is checked against
        // that smaller figure.
        form.paperMm = QSizeF(known->widthMm * 25.0 / 25.4, known->heightMm * 25.0 / 25.4);
        form.mediaName = QLatin1String(known->media);
    }
    const QJsonValue orientation = root.value(QStringLiteral("orientation"));
    // Without an orientation the sheet keeps its sides as they were given, so a custom sheet of
    // 300 x 200 stays wider than it is high.
    if (orientation.isUndefined())
        return;
    // A value that is no text reads as empty here, matches neither name and ends in the last
    // branch, which reports it as "not a text".
    const QString name = orientation.toString();
    // Sorting the sides first makes the result independent of how a custom size was written: 300 x
    // 200 and 200 x 300 both give 200 x 300 for portrait. The media name stays as it was set
    // above.
    const double shorter = std::min(form.paperMm.width(), form.paperMm.height());
    const double longer = std::max(form.paperMm.width(), form.paperMm.height());
    if (name == QLatin1String("portrait")) {
        form.orientation = PaperOrientation::Portrait;
        form.paperMm = QSizeF(shorter, longer);
    } else if (name == QLatin1String("landscape")) {
        form.orientation = PaperOrientation::Landscape;
        form.paperMm = QSizeF(longer, shorter);
    } else {
        r.fail(QStringLiteral("form: unknown orientation \"%1\" (portrait or landscape)")
                   .arg(orientation.isString() ? name : QStringLiteral("not a text")));
    }
}

// Everything a band or control shows lies on the sheet: its left and top edge, and its right
// and bottom edge where its size is fixed. Rules may be vertical (width 0) or horizontal.
void checkOnSheet(Reader& r, const FormDef& form, const QString& where, double x, double y,
                  double width, double height)
{
    // The sheet size comes from a division and may fall a hair short of the exact value. Letter is
    // 279.4 * 25 / 25.4, that is 275 high, and a control ending exactly at 275 must not fail over
    // rounding.
    constexpr double Slack = 1e-9;
    const QSizeF sheet = form.paperMm;
    if (x < 0 || y < 0 || x + width > sheet.width() + Slack || y + height > sheet.height() + Slack)
        r.fail(QStringLiteral("%1 lies outside the sheet (%2 x %3 form mm): it spans x %4 to %5, "
                              "y %6 to %7")
                   .arg(where, QString::number(sheet.width(), 'f', 1),
                        QString::number(sheet.height(), 'f', 1), QString::number(x),
                        QString::number(x + width), QString::number(y),
                        QString::number(y + height)));
}

// The binding names a variable text may use. parseForm() refuses others and lists these in its
// message, in this order.
const QStringList& knownBindings()
{
    static const QStringList names = {
        QStringLiteral("pageNumber"), QStringLiteral("pageHeaderText"), QStringLiteral("leftText"),
        QStringLiteral("rightText"),  QStringLiteral("headText"),       QStringLiteral("footText"),
        QStringLiteral("total")};
    return names;
}

// Returns the first control with this number, or null. The pointer leads into form.controls, so
// that list must not grow while it is used; readColumns() appends to form.columns only.
const ControlDef* controlNumbered(const FormDef& form, int number)
{
    for (const ControlDef& c : form.controls)
        if (c.number == number)
            return &c;
    return nullptr;
}

// "columns": [{"heading": 3, "field": 13}, ...]; absent: columns 1 to 9 on the controls 3 to
// 11 and 13 to 21, as far as the form has them.
void readColumns(Reader& r, const QJsonObject& root, FormDef& form)
{
    const QJsonValue listed = root.value(QStringLiteral("columns"));
    if (listed.isUndefined()) {
        for (int column = 1; column <= 9; ++column) {
            const ControlDef* heading = controlNumbered(form, 2 + column);
            const ControlDef* field = controlNumbered(form, 12 + column);
            // Stops at the first gap, so the columns stay numbered without holes. If control 15 is
            // absent, column 3 has no field, and the form gets columns 1 and 2 even when later
            // pairs exist.
            if (!heading || !field || heading->kind != ControlKind::FixedText ||
                field->kind != ControlKind::FixedText)
                break;
            form.columns.append({2 + column, 12 + column});
        }
        return;
    }
    const QJsonArray columns = listed.toArray();
    // toArray() turns any other value into an empty list, so the type is tested as well. A list
    // that really is empty is accepted and gives a form without columns.
    if (!listed.isArray() || columns.size() > MaxFormColumns) {
        r.fail(QStringLiteral("form: \"columns\" must be a list of at most %1 columns")
                   .arg(MaxFormColumns));
        return;
    }
    for (qsizetype i = 0; i < columns.size() && r.error.isEmpty(); ++i) {
        // An entry that is no object reads as an empty one and is then reported as lacking its
        // "heading".
        const QJsonObject o = columns.at(i).toObject();
        const QString where = QStringLiteral("column %1").arg(i + 1);
        ColumnDef column;
        column.headingControl = r.integer(o, QStringLiteral("heading"), where, 0, true, 1, 9999);
        column.fieldControl = r.integer(o, QStringLiteral("field"), where, 0, true, 1, 9999);
        if (!r.error.isEmpty())
            return;
        const ControlDef* heading = controlNumbered(form, column.headingControl);
        const ControlDef* field = controlNumbered(form, column.fieldControl);
        if (!heading || heading->kind != ControlKind::FixedText ||
            heading->band != BandKind::PageHeader)
            r.fail(where +
                   QStringLiteral(": \"heading\" must name a fixed text of the page header"));
        else if (!field || field->kind != ControlKind::FixedText || field->band != BandKind::Detail)
            r.fail(where + QStringLiteral(": \"field\" must name a fixed text of the detail line"));
        // Compared with the columns accepted so far, before this one is appended, so it cannot
        // clash with itself. Headings need only be compared with headings, and fields with fields:
        // the checks above put them in different bands, so one control cannot be both.
        for (const ColumnDef& other : std::as_const(form.columns))
            if (other.headingControl == column.headingControl ||
                other.fieldControl == column.fieldControl)
                r.fail(where + QStringLiteral(": its controls belong to another column already"));
        form.columns.append(column);
    }
}

// A text bound to a column's total: {"binding": "total", "column": 4, "scope": "page"}.
void readTotalBinding(Reader& r, const QJsonObject& o, const QString& where, ControlDef& c)
{
    // The columns are not read yet at this point, so the number is held only against the general
    // maximum. checkTotalBindings() compares it with the form's own columns later.
    c.totalColumn = r.integer(o, QStringLiteral("column"), where, 0, true, 1, MaxFormColumns);
    const QString scope = r.text(o, QStringLiteral("scope"), where, true);
    if (!r.error.isEmpty())
        return;
    if (const std::optional<TotalScope> named = totalScopeNamed(scope);
        named && scope == scope.toLower())
        c.totalScope = *named;
    else
        r.fail(where + QStringLiteral(": unknown scope \"") + scope +
               QStringLiteral("\" (page, carried, report)"));
}

// {"kind": "code", "symbology": "qr", "text": "{V_L}", "width": 30, "height": 30, "quietZone": 4}
void readCode(Reader& r, const QJsonObject& o, const QString& where, ControlDef& c)
{
    const QString name = r.text(o, QStringLiteral("symbology"), where, true);
    if (!r.error.isEmpty())
        return;
    const std::optional<Symbology> symbology = symbologyNamed(name);
    if (!symbology) {
        r.fail(where + QStringLiteral(": unknown symbology \"") + name +
               QStringLiteral("\" (qr, dataMatrix, code128, ean13)"));
        return;
    }
    c.symbology = *symbology;
    // The symbology must be known first, because it decides the quiet zone used when the form
    // gives none. An explicit 0 is kept as 0.
    c.quietZone = r.integer(o, QStringLiteral("quietZone"), where, defaultQuietZone(c.symbology),
                            false, 0, 100);
    // Relies on parseForm() having read size and text before the call. An absent width or height
    // was read as 0, so this catches absent values as well as zeros.
    if (r.error.isEmpty() && (c.widthMm <= 0 || c.heightMm <= 0))
        r.fail(where + QStringLiteral(": a code needs a width and a height"));
    if (r.error.isEmpty() && c.text.isEmpty())
        r.fail(where + QStringLiteral(": a code needs a text"));
}

// Every total binding names a column of the form.
void checkTotalBindings(Reader& r, const FormDef& form)
{
    for (qsizetype i = 0; i < form.controls.size() && r.error.isEmpty(); ++i) {
        const ControlDef& c = form.controls.at(i);
        // Runs after readColumns(), when the number of columns is final: in a form with 3 columns,
        // a total of column 4 fails here. The entry number in the message counts from 1, in the
        // order of the "controls" list.
        if (c.totalColumn > form.columns.size())
            r.fail(QStringLiteral("control entry %1: \"column\" %2 is not a column of the form "
                                  "(it has %3)")
                       .arg(i + 1)
                       .arg(c.totalColumn)
                       .arg(form.columns.size()));
    }
}

// Where the form puts each band and control on the sheet, checked against the sheet's size.
void checkPlacement(Reader& r, const FormDef& form)
{
    checkOnSheet(r, form, QStringLiteral("detailArea"), form.detailAreaXMm, form.detailAreaYMm,
                 form.detailAreaWidthMm, form.detailAreaHeightMm);
    for (qsizetype i = 0; i < form.bands.size() && r.error.isEmpty(); ++i) {
        const BandDef& b = form.bands.at(i);
        // Detail bands are placed relative to the detail area, the other bands relative to the
        // sheet's corner.
        const bool inDetail = b.kind == BandKind::Detail || b.kind == BandKind::SecondDetail;
        const double x = (inDetail ? form.detailAreaXMm : 0) + b.xMm;
        const double y = (inDetail ? form.detailAreaYMm : 0) + b.yMm;
        checkOnSheet(r, form, QStringLiteral("band %1").arg(i + 1), x, y, b.widthMm, b.heightMm);
    }
    for (qsizetype i = 0; i < form.controls.size() && r.error.isEmpty(); ++i) {
        const ControlDef& c = form.controls.at(i);
        double x = c.xMm, y = c.yMm;
        // Adds the origin of the control's band. parseForm() admits each band kind once, so at
        // most one band matches and the offset is not added twice. With the detail area at x 10,
        // the detail band at 5 and the control at 20, the control is checked at 35.
        for (const BandDef& b : form.bands)
            if (b.kind == c.band) {
                const bool inDetail =
                    b.kind == BandKind::Detail || b.kind == BandKind::SecondDetail;
                x += (inDetail ? form.detailAreaXMm : 0) + b.xMm;
                y += (inDetail ? form.detailAreaYMm : 0) + b.yMm;
            }
        checkOnSheet(r, form, QStringLiteral("control entry %1").arg(i + 1), x, y, c.widthMm,
                     c.heightMm);
    }
}

Result<FormDef> parseForm(const QJsonObject& root)
{
    Reader r;
    FormDef form;
    // Tested before everything else and returned at once, so a JSON file of another kind is called
    // that instead of being blamed for some missing member.
    if (r.text(root, QStringLiteral("format"), QStringLiteral("form")) !=
        QLatin1String("colvane-report-form"))
        return Result<FormDef>::failure(QStringLiteral("not a report form"));
    const int version =
        r.integer(root, QStringLiteral("version"), QStringLiteral("form"), 0, true, 0, 1000);
    // If the version is absent or no whole number, the reader's error is more exact than
    // "unsupported"; it is kept and returned at the end.
    if (r.error.isEmpty() && version != 1)
        return Result<FormDef>::failure(QStringLiteral("unsupported form version ") +
                                        QString::number(version));
    readPaper(r, root, form);
    if (r.text(root, QStringLiteral("unit"), QStringLiteral("form"), true) != QLatin1String("mm"))
        r.fail(QStringLiteral("form: the unit must be \"mm\""));

    // A missing "font" reads as an empty object, so the message names the missing family.
    const QJsonObject font = root.value(QStringLiteral("font")).toObject();
    form.fontFamily = r.text(font, QStringLiteral("family"), QStringLiteral("font"), true);
    if (r.error.isEmpty() && form.fontFamily.trimmed().isEmpty())
        r.fail(QStringLiteral("font: the family is empty"));
    // 0 lies outside the allowed 1 to 200 and so marks an absent size. An out-of-range size also
    // comes back as 0, but its own message was recorded first and stands.
    form.pointSize = r.number(font, QStringLiteral("pointSize"), QStringLiteral("font"), 0, 1, 200);
    if (form.pointSize <= 0)
        r.fail(QStringLiteral("font: \"pointSize\" is missing"));

    const QJsonObject area = root.value(QStringLiteral("detailArea")).toObject();
    const QString areaName = QStringLiteral("detailArea");
    form.detailAreaXMm = r.integer(area, QStringLiteral("x"), areaName, 0, true);
    form.detailAreaYMm = r.integer(area, QStringLiteral("y"), areaName, 0, true);
    // The detail area needs a width and height of at least 1, while the bands below may have 0.
    form.detailAreaWidthMm = r.integer(area, QStringLiteral("width"), areaName, 0, true, 1);
    form.detailAreaHeightMm = r.integer(area, QStringLiteral("height"), areaName, 0, true, 1);

    // Collects the band kinds met. It serves to refuse a second band of a kind, to find missing
    // ones, and to check that each control's band exists.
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
    // The second detail band is the one kind a form may leave out. A missing "bands" list reads as
    // empty and fails here too.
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
        // The number may be left out and is then 0; the checks below allow that for rules alone.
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
        // For point size and weight alike, 0 stands for "not given", since their allowed ranges
        // start at 1 and 100.
        c.pointSize = r.number(o, QStringLiteral("pointSize"), where, 0, 1, 200);
        c.weight = r.integer(o, QStringLiteral("weight"), where, 0, false, 100, 900);
        c.ruleStyle =
            r.choice(o, QStringLiteral("style"), where, ruleStyleNames(), RuleStyle::Solid, false);
        // An absent style and an explicit solid one give the same value, so the presence of the
        // key is tested instead of the value.
        if (c.kind != ControlKind::Rule && o.contains(QStringLiteral("style")))
            r.fail(where + QStringLiteral(": only rules have a style"));
        c.hidden = r.flag(o, QStringLiteral("hidden"), where);
        if (c.kind == ControlKind::VariableText && c.binding == QLatin1String("total"))
            readTotalBinding(r, o, where, c);
        if (c.kind == ControlKind::Code)
            readCode(r, o, where, c);
        // The checks below would judge fallback values once something failed. Leaving the loop
        // leads past the later stages to the failure return.
        if (!r.error.isEmpty())
            break;
        // All bands have been read by now, so a control may rely on any of them. Number 0 is
        // exempt from the duplicate test, because several rules may go without a number.
        if (!seenBands.contains(c.band))
            r.fail(where + QStringLiteral(": its band is not defined"));
        else if (c.number != 0 && numbers.contains(c.number))
            r.fail(where + QStringLiteral(": control number ") + QString::number(c.number) +
                   QStringLiteral(" appears twice"));
        else if (c.kind == ControlKind::VariableText && c.binding.isEmpty())
            r.fail(where + QStringLiteral(": a variable text needs a binding"));
        else if (c.kind != ControlKind::Rule && c.number == 0)
            r.fail(where + QStringLiteral(": only rules may have no number"));
        else if (c.kind == ControlKind::VariableText && !knownBindings().contains(c.binding))
            r.fail(where + QStringLiteral(": unknown binding \"") + c.binding +
                   QStringLiteral("\" (") + knownBindings().join(QStringLiteral(", ")) +
                   QLatin1Char(')'));
        // One page number text whose picture uses the page count is enough to set this for the
        // whole form; no later control resets it.
        if (c.kind == ControlKind::VariableText && c.binding == QLatin1String("pageNumber") &&
            pictureUsesPageCount(c.picture))
            form.usesPageCount = true;
        numbers.insert(c.number);
        form.controls.append(c);
    }
    // Each stage needs the result of the one before: columns refer to controls, and total bindings
    // refer to columns. Placement comes last, when sheet, bands and controls are all known to be
    // readable.
    if (r.error.isEmpty())
        readColumns(r, root, form);
    if (r.error.isEmpty())
        checkTotalBindings(r, form);
    if (r.error.isEmpty())
        checkPlacement(r, form);
    if (!r.error.isEmpty())
        return Result<FormDef>::failure(r.error);
    return form;
}

// "line 3, column 14" of the byte at `offset`. The parser's offset lies one past the start of
// what it could not read, so the caller passes the offset before it.
QString lineAndColumn(const QByteArray& bytes, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    const QByteArrayView before(bytes.constData(), offset);
    // For an offset of 4 in a file that starts with a brace, a line break, two spaces and an x,
    // one line break lies before it, so the line is 2. That line starts at byte 2, and two
    // characters precede the offset, so the column is 3.
    const qsizetype line = before.count('\n') + 1;
    // On the first line lastIndexOf() finds nothing and returns -1, which makes the start 0
    // without a special case.
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    // Decoded before counting, so that the column counts characters of the text and not bytes: an
    // accented letter stored in two bytes moves it by one.
    const qsizetype column =
        QString::fromUtf8(bytes.constData() + lineStart, offset - lineStart).size() + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

} // namespace

Result<FormDef> loadReportForm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<FormDef>::failure(QStringLiteral("The report form ") + path +
                                        QStringLiteral(" cannot be read: ") + file.errorString());
    constexpr qint64 MaxFormBytes = 4 * 1024 * 1024;
    // Reads one byte more than is allowed. That is enough to tell a file that is too large from
    // one of exactly 4 MiB, without loading a huge file whole.
    const QByteArray bytes = file.read(MaxFormBytes + 1);
    if (bytes.size() > MaxFormBytes)
        return Result<FormDef>::failure(QStringLiteral("The report form ") + path +
                                        QStringLiteral(" is larger than 4 MiB."));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Result<FormDef>::failure(QStringLiteral("The report form ") + path +
                                        QStringLiteral(" is not JSON: ") +
                                        lineAndColumn(bytes, std::max(0, parseError.offset - 1)) +
                                        QStringLiteral(": ") + parseError.errorString());
    if (!doc.isObject())
        return Result<FormDef>::failure(QStringLiteral("The report form ") + path +
                                        QStringLiteral(" is not a JSON object."));
    Result<FormDef> form = parseForm(doc.object());
    if (!form)
        return Result<FormDef>::failure(QStringLiteral("The report form ") + path +
                                        QStringLiteral(" is invalid: ") + form.error());
    // The built-in form is left without a source path here. Other paths are made absolute, so that
    // they still lead to the same file after the working directory changes.
    if (path != BuiltInReportForm)
        form.value().sourcePath = QFileInfo(path).absoluteFilePath();
    return form;
}

// The form's JSON as it stands, neither parsed nor checked. The result is empty when the file
// cannot be opened, so a caller that must know the reason should use loadReportForm().
QByteArray builtInReportFormText()
{
    QFile file(BuiltInReportForm);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace colvane
