#pragma once
// The definitions of the preview's windows as read from their forms (:/forms/preview.json,
// jump.json, select.json): title, font, client size and the control table. Positions and
// sizes are window units from the top left corner of the window's client area (toolbar
// controls: of the toolbar).
#include "platform/status.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

namespace colvane {

struct PreviewFormControl
{
    int number = 0; // 0 for controls without a number (prompts, separators, inner groups)
    QString kind;   // "menu", "item", "check", "separator", "button", "prompt", "spin", "group"
    int parent = 0; // menu or group number; 0 = the window
    bool onToolbar = false;
    QString text;    // with "&" before the access key
    QRect rectUnits; // width and height 0 = default size
    QString message; // status-bar message
    QString tooltip;
    QString icon;  // "printer", "cancel", "zoom"
    int buddy = 0; // prompts: the control their access key focuses
    int low = 1;
    int high = 10;
    bool disabled = false;
    bool isDefault = false;
};

struct PreviewForm
{
    QString window;
    QString title;
    QString fontFamily;
    int fontPointSize = 10;
    QSize clientUnits; // dialogs; the preview window opens maximized
    int minimumWidthUnits = 0;
    QList<int> statusZones; // widths; a negative width stretches
    QRect toolbarUnits;
    QColor background;
    QList<PreviewFormControl> controls; // in form order

    const PreviewFormControl* control(int number) const;
    QList<PreviewFormControl> children(int parent) const; // menu items in form order
};

Result<PreviewForm> loadPreviewForm(const QString& path);

// The three forms, loaded once (they are compiled in; a failure is reported by qCritical and
// leaves an empty form, so a window still opens with its controls at default places).
const PreviewForm& previewWindowForm();
const PreviewForm& jumpWindowForm();
const PreviewForm& selectWindowForm();

} // namespace colvane
