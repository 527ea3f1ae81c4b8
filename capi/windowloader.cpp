// SPDX-License-Identifier: MIT
// Finds the window module beside the library that holds this code, in the folder "colvane"
// of the library's own folder (the build tree keeps the installed layout), and loads it once.
#include "capi/windowmodule.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace colvane {
namespace {

// The module's path, from where the dynamic loader found this library.
QString modulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&modulePath), &info) == 0 || !info.dli_fname)
        return {};
    const QString library = QFile::decodeName(info.dli_fname);
    return QFileInfo(library).absoluteDir().filePath(
        QStringLiteral("colvane/libcolvane-windows.so"));
}

} // namespace

const WindowModule* windowModule(QString* error)
{
    // Only the thread that starts a session gets here, one at a time.
    static const WindowModule* loaded = nullptr;
    if (loaded)
        return loaded;
    const QString path = modulePath();
    if (path.isEmpty()) {
        *error = QStringLiteral("COLVANE_WINDOWS needs the library's window module, and the "
                                "library cannot tell the folder it was loaded from.");
        return nullptr;
    }
    // Never closed: see windowmodule.h. RTLD_LOCAL keeps its symbols out of the program's.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QStringLiteral("COLVANE_WINDOWS needs the window module %1, which cannot be "
                                "loaded: %2.")
                     .arg(path, QString::fromLocal8Bit(dlerror()));
        return nullptr;
    }
    using Entry = const WindowModule* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, "colvane_window_module"));
    if (!entry) {
        *error = QStringLiteral("The window module %1 is not this library's: it has no "
                                "colvane_window_module.")
                     .arg(path);
        dlclose(handle);
        return nullptr;
    }
    loaded = entry();
    return loaded;
}

} // namespace colvane
