// SPDX-License-Identifier: MIT
#pragma once
// The window forms (:/forms/browse.json, preview.json, jump.json, select.json) as one data
// model: the window's title, font, size and flags, and its controls in form order. Positions
// and sizes are window units from the top left corner of the window's client area (toolbar
// controls: of the toolbar; controls on a tab: of the window).
//
// loadWindowForm reads and checks a form: the format tag "colvane-window-form", a size for
// every window that does not open maximized, no negative control size, known kinds, a
// number on every control that can be found again (all but separators, prompts and groups),
// unique control numbers, and valid list formats. A form that fails any check gives the one
// reason and no form.
#include "platform/status.h"
#include "ui/listformat.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace colvane {

struct WindowFormControl
{
    int number = 0; // 0 only for separators, prompts and groups without a number
    QString kind;   // one of windowFormKinds()
    int parent = 0; // menu, sheet, tab or group number; 0 = the window
    bool onToolbar = false;
    QString text;    // with "&" before the access key
    QRect rectUnits; // width and height 0 = default size; a tab takes its sheet's area
    QString message; // status-bar message
    QString tooltip;
    QString icon;  // "printer", "cancel", "zoom"
    int buddy = 0; // prompts: the control their access key focuses
    int low = 1;   // spins: the range
    int high = 10;
    bool disabled = false;
    bool isDefault = false;
    QList<ListColumn> columns; // lists: the columns of their format text
};

struct WindowForm
{
    QString window; // the form's window name, e.g. "MYWIN"
    QString title;
    QString fontFamily = QStringLiteral("MS Sans Serif");
    int fontPointSize = 8;
    bool fontBold = false;
    QSize clientUnits; // empty only for a window that opens maximized
    bool maximized = false;
    bool resizable = false;
    bool maximizeBox = false;
    bool minimizeBox = true;
    int minimumWidthUnits = 0;
    QList<int> statusZones; // widths; a negative width stretches
    QRect toolbarUnits;
    QString background; // a colour name such as "#808080"; empty = the window's own
    QList<WindowFormControl> controls;

    // The control numbered `number` (never one without a number), or null.
    const WindowFormControl* control(int number) const;
    // The controls whose parent is `parent`, toolbar controls left out, in form order.
    QList<WindowFormControl> children(int parent) const;
};

// The kinds of control a window form may hold.
const QList<QString>& windowFormKinds();

Result<WindowForm> loadWindowForm(const QString& path);

} // namespace colvane
