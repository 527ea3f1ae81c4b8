#include "ui/uiport.h"

#include "ui/scriptedui.h"

namespace colvane {

namespace {
UiPort* g_installed = nullptr;

UiPort& silentPort()
{
    static ScriptedUiPort port;
    port.clearEvents();
    return port;
}
} // namespace

UiPort& ui()
{
    return g_installed ? *g_installed : silentPort();
}

void installUi(UiPort* port)
{
    g_installed = port;
}

} // namespace colvane
