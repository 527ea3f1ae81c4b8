// SPDX-License-Identifier: MIT
#include "ui/uiport.h"

#include "ui/scriptedui.h"

#include <cstdio>

namespace colvane {

namespace {
// Null while no port is installed; ui() then hands out the silent one.
UiPort* g_installed = nullptr;

UiPort& silentPort()
{
    // Built on first use and shared; each lookup drops the events recorded before it.
    static ScriptedUiPort port;
    port.clearEvents();
    return port;
}
} // namespace

UiPort& ui()
{
    return g_installed ? *g_installed : silentPort();
}

void UiPort::warning(const QString& text)
{
    const QByteArray line = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void installUi(UiPort* port)
{
    g_installed = port;
}

} // namespace colvane
