// SPDX-License-Identifier: MIT
#pragma once
// The report form as data (forms/report.json): paper, default font, bands and controls.
// Positions are whole form millimetres relative to the band; bands are placed on the sheet.
// Loaded once at start-up; every opening of a report builds its controls afresh from it.
#include "engine/codes.h"
#include "engine/pagefile.h"
#include "engine/totals.h"
#include "platform/status.h"

#include <QList>
#include <QSizeF>
#include <QString>

namespace colvane {

enum class BandKind { PageHeader, Detail, PageFooter, SecondDetail, PageForm };
enum class ControlKind { VariableText, FixedText, Image, Rule, Code };

struct BandDef
{
    BandKind kind = BandKind::Detail;
    int number = 0; // the engine's band number: 0 for page bands, -1 detail, -2 second detail
    int xMm = 0, yMm = 0, widthMm = 0,
        heightMm = 0; // detail bands: x/y relative to the detail area
};

struct ControlDef
{
    int number = 0; // 0 for controls without a number (the rules)
    BandKind band = BandKind::Detail;
    ControlKind kind = ControlKind::FixedText;
    QString text;        // fixed text, or the picture file of an image
    QString picture;     // variable texts: display picture without the sign ("s200", "pPage <<<#p")
    QString binding;     // variable texts: name of the run-state field, "pageNumber" or "total"
    int totalColumn = 0; // binding "total": the column (from 1) whose total the text shows
    TotalScope totalScope = TotalScope::Page; // binding "total": which of its totals
    QString alt; // images: the alternative text (empty: the picture is decorative)
    int xMm = 0, yMm = 0;
    int widthMm = 0, heightMm = 0; // 0 = natural
    TextAlign align = TextAlign::Left;
    double pointSize = 0;                   // 0 = form default
    int weight = 0;                         // 0 = form default
    RuleStyle ruleStyle = RuleStyle::Solid; // rules only
    bool hidden = false;
    // Codes: the symbology, the quiet zone in modules, and `text` the code's text with
    // placeholders ("{page}", "{V_L}" and the other page texts, "{column 4}"; docs/report-form.md).
    Symbology symbology = Symbology::Qr;
    int quietZone = 0;
};

// A column of the report: its heading control in the page header and its field control in
// the detail line. Callers address columns by number, from 1 (".XPos", ".Fld", Rep0 = 1).
struct ColumnDef
{
    int headingControl = 0;
    int fieldControl = 0;
};

// Columns a form may define: the INI definition reads Rep0 to Rep10, so a column beyond the
// eleventh could be placed by calls but never from an INI file.
constexpr int MaxFormColumns = 11;

enum class PaperOrientation { Printer, Portrait, Landscape };

struct FormDef
{
    QString paper = QStringLiteral("A4"); // a paper name, or "WxH" for a size of the form's own
    // The sheet as drawn, orientation applied, in form millimetres (1/25 inch): A4 portrait.
    QSizeF paperMm{210.0 * 25.0 / 25.4, 297.0 * 25.0 / 25.4};
    // Absent in the form: the printer's own (the sheet is drawn portrait).
    PaperOrientation orientation = PaperOrientation::Printer;
    QString mediaName = QStringLiteral("iso_a4_210x297mm"); // the paper's self-describing name
    QString sourcePath; // the file the form came from; empty for the built-in form
    QString fontFamily = QStringLiteral("Times New Roman");
    double pointSize = 9;
    int detailAreaXMm = 20, detailAreaYMm = 40, detailAreaWidthMm = 178, detailAreaHeightMm = 215;
    QList<BandDef> bands;
    QList<ControlDef> controls;
    QList<ColumnDef> columns;   // column c is columns[c - 1]
    bool usesPageCount = false; // a page picture shows the report's page count

    bool isBuiltIn() const { return sourcePath.isEmpty(); }
};

inline const QString BuiltInReportForm = QStringLiteral(":/forms/report.json");

// Loads and checks a form definition (default: the built-in report form). A file that is no
// JSON (the line and column are named), names an unknown paper, kind or binding, or puts a
// band or control off the sheet is refused with a message that names the file and the key.
Result<FormDef> loadReportForm(const QString& path = BuiltInReportForm);
// The built-in form's definition as its file holds it, the start of a form of one's own.
QByteArray builtInReportFormText();

} // namespace colvane
