// SPDX-License-Identifier: MIT
#include "preview/window/previewform.h"

namespace colvane {

namespace {

// A form that does not load is logged and replaced by an empty one, whose point size is set to 10
// so that a font made from it has a usable size.
WindowForm loadOrReport(const QString& path)
{
    Result<WindowForm> form = loadWindowForm(path);
    if (!form) {
        qCritical("%s", qPrintable(form.error()));
        WindowForm empty;
        empty.fontPointSize = 10;
        return empty;
    }
    return form.value();
}

} // namespace

const WindowForm& previewWindowForm()
{
    // The static keeps the result, even an empty form, so a failure is logged once.
    static const WindowForm form = loadOrReport(QStringLiteral(":/forms/preview.json"));
    return form;
}

const WindowForm& jumpWindowForm()
{
    static const WindowForm form = loadOrReport(QStringLiteral(":/forms/jump.json"));
    return form;
}

const WindowForm& selectWindowForm()
{
    static const WindowForm form = loadOrReport(QStringLiteral(":/forms/select.json"));
    return form;
}

} // namespace colvane
