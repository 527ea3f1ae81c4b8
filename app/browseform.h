#pragma once
// The browse window's definition as read from its form (:/forms/browse.json): title,
// client size, font and the control table. Positions and sizes are window units measured
// from the top left corner of the window's client area (also for controls on a tab).
#include "app/listformat.h"
#include "platform/status.h"

#include <QList>
#include <QRect>
#include <QString>

namespace colvane {

struct FormControl
{
    int number = 0;
    QString kind;    // "list", "button", "sheet", "tab"
    QString text;    // with "&" before the access key
    QRect rectUnits; // empty for a tab, which takes its sheet's area
    int parent = 0;  // control number of the sheet or tab it belongs to; 0 = the window
    bool isDefault = false;
    QString icon;              // "printer" or empty
    QList<ListColumn> columns; // lists only
};

struct BrowseForm
{
    QString title;
    QSize clientUnits;
    QString fontFamily;
    int fontPointSize = 8;
    bool fontBold = false;
    bool resizable = false;
    bool maximizeBox = false;
    bool minimizeBox = true;
    QList<FormControl> controls; // in creation order

    const FormControl* control(int number) const;
};

Result<BrowseForm> loadBrowseForm(const QString& path = QStringLiteral(":/forms/browse.json"));

} // namespace colvane
