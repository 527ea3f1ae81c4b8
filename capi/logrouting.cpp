// SPDX-License-Identifier: MIT
#include "capi/logrouting.h"

#include <QString>
#include <colvane/colvane.h>
#include <mutex>

namespace {
std::mutex g_mutex; // guards the four below: Qt warns from any thread
colvane_log_callback g_callback = nullptr;
void* g_userData = nullptr;
QtMessageHandler g_previous = nullptr;
bool g_routing = false;
bool g_hostOwnsApplication = false;

// Qt's note, for each face it tries for a script, that the face has no shaping tables for
// it: Qt goes on to other faces, and the characters that no face has are reported by the
// library itself, once a run. Hundreds of these for one text tell a user nothing.
bool isFaceScriptNote(const QString& text)
{
    return text.trimmed().startsWith(QLatin1String("OpenType support missing for "));
}

void route(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || isFaceScriptNote(text))
        return;
    std::unique_lock lock(g_mutex);
    if (g_callback) {
        const QByteArray utf8 = text.toUtf8();
        // Held during the call, so that the callback is never called after it was replaced.
        g_callback(utf8.constData(), g_userData);
        return;
    }
    if (g_hostOwnsApplication && g_previous) {
        const QtMessageHandler previous = g_previous;
        lock.unlock();
        previous(type, context, text);
    }
}
} // namespace

namespace colvane {

void startLogRouting(bool hostOwnsApplication)
{
    const std::lock_guard lock(g_mutex);
    if (g_routing)
        return;
    g_hostOwnsApplication = hostOwnsApplication;
    g_previous = qInstallMessageHandler(&route);
    g_routing = true;
}

void stopLogRouting()
{
    const std::lock_guard lock(g_mutex);
    if (!g_routing)
        return;
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_routing = false;
}

} // namespace colvane

int colvane_set_log_callback(colvane_log_callback callback, void* user_data)
{
    const std::lock_guard lock(g_mutex);
    g_callback = callback;
    g_userData = user_data;
    return COLVANE_OK;
}
