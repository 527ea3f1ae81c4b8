// SPDX-License-Identifier: MIT
// The entry of the window module (capi/windowmodule.h): the QApplication and the Qt Widgets
// UI port whose preview is the preview window.
#include "capi/windowmodule.h"
#include "preview/window/reportpreview.h"
#include "ui/widgets/qtuiport.h"

#include <QApplication>

namespace colvane {
namespace {

void makeApplication(int& argc, char** argv)
{
    new QApplication(argc, argv);
}

std::unique_ptr<UiPort> makeUiPort()
{
    auto port = std::make_unique<QtUiPort>();
    port->setPreviewProcedure(&REPORTPREVIEW);
    return port;
}

constexpr WindowModule Module{&makeApplication, &makeUiPort};

} // namespace
} // namespace colvane

extern "C" __attribute__((visibility("default"))) const colvane::WindowModule*
colvane_window_module(void)
{
    return &colvane::Module;
}
