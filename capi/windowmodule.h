// SPDX-License-Identifier: MIT
#pragma once
// The window part of the library: Qt Widgets, Qt Print Support, the preview window and the
// Qt Widgets UI port live in a private module ($libdir/colvane/libcolvane-windows.so, beside
// libcolvane.so), which colvane_init(COLVANE_WINDOWS) loads; a headless session never loads
// it, nor what it links. The module and the library come from one build: the module calls
// the engine, printing and the profile through the library's private symbol version, and
// gives the library its one entry point, colvane_window_module.
#include "ui/uiport.h"

#include <memory>

namespace colvane {

struct WindowModule
{
    // The QApplication of a process that has no application object. It is never deleted:
    // a later session finds it, and the module stays loaded with it.
    void (*makeApplication)(int& argc, char** argv);
    // The Qt Widgets UI port, with the preview window as its preview.
    std::unique_ptr<UiPort> (*makeUiPort)();
};

// Loads the module once per process (it is never unloaded: the application object and Qt's
// registered widget types point into it). Null with the reason in `error` when it cannot be
// loaded.
const WindowModule* windowModule(QString* error);

} // namespace colvane

// The module's one export: its table. Kept in C so that dlsym finds it by this name.
extern "C" const colvane::WindowModule* colvane_window_module(void);
