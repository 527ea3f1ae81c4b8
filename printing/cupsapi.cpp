// SPDX-License-Identifier: MIT
#define COLVANE_CUPSAPI_LOADER
#include "printing/cupsapi.h"

#include <dlfcn.h>
#include <mutex>

namespace colvane {

// Every pointer is null until loadCups() has found them all.
cupsapi::Functions cupsapi::loaded;

namespace {
// Set once, under the call_once below.
QString g_cupsFailure;
bool g_cupsReady = false;

// Resolves into a local table and publishes it only when complete, so a library lacking one
// function leaves `loaded` untouched and g_cupsReady false.
void loadCups()
{
    // Never closed (see cupsapi.h). RTLD_LOCAL: its symbols stay out of the program's scope.
    void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        g_cupsFailure = QStringLiteral("Printing to CUPS needs libcups.so.2, which cannot be "
                                       "loaded: %1.")
                            .arg(QString::fromLocal8Bit(dlerror()));
        return;
    }
    cupsapi::Functions found;
    const char* missing = nullptr;
// Only the first function not found is kept for the message.
#define COLVANE_CUPS_RESOLVE(name)                                                                 \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, #name));                     \
    if (!found.name && !missing)                                                                   \
        missing = #name;
    COLVANE_CUPS_FUNCTIONS(COLVANE_CUPS_RESOLVE)
#undef COLVANE_CUPS_RESOLVE
    if (missing) {
        g_cupsFailure = QStringLiteral("Printing to CUPS needs a libcups.so.2 with %1, which "
                                       "the one installed lacks.")
                            .arg(QLatin1String(missing));
        return;
    }
    cupsapi::loaded = found;
    g_cupsReady = true;
}
} // namespace

// Threads arriving during the first call wait in call_once until loadCups() is done, so the flag
// and the message can be read afterwards without a lock. A failure is final for the process: later
// calls repeat the same reason.
bool cupsLoaded(QString* why)
{
    static std::once_flag once;
    std::call_once(once, &loadCups);
    if (!g_cupsReady && why)
        *why = g_cupsFailure;
    return g_cupsReady;
}

} // namespace colvane
