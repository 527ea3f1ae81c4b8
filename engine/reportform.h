// SPDX-License-Identifier: MIT
#pragma once
// The report form as data (forms/report.json): paper, default font, bands and controls.
// Positions are whole form millimetres relative to the band; bands are placed on the sheet.
// Loaded once at start-up; every opening of a report builds its controls afresh from it.
#include "engine/pagefile.h"
#include "platform/status.h"

#include <QList>
#include <QString>

namespace colvane {

enum class BandKind { PageHeader, Detail, PageFooter, SecondDetail, PageForm };
enum class ControlKind { VariableText, FixedText, Image, Rule };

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
    QString text;    // fixed text, or the picture file of an image
    QString picture; // variable texts: display picture without the sign ("s200", "pPage <<<#p")
    QString binding; // variable texts: name of the run-state field or "pageNumber"
    int xMm = 0, yMm = 0;
    int widthMm = 0, heightMm = 0; // 0 = natural
    TextAlign align = TextAlign::Left;
    double pointSize = 0; // 0 = form default
    int weight = 0;       // 0 = form default
    bool hidden = false;
};

struct FormDef
{
    QString paper = QStringLiteral("A4");
    QString fontFamily = QStringLiteral("Times New Roman");
    double pointSize = 9;
    int detailAreaXMm = 20, detailAreaYMm = 40, detailAreaWidthMm = 178, detailAreaHeightMm = 215;
    QList<BandDef> bands;
    QList<ControlDef> controls;
};

// Loads and validates a form definition (default: the built-in report form).
Result<FormDef> loadReportForm(const QString& path = QStringLiteral(":/forms/report.json"));

} // namespace colvane
