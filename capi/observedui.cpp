// SPDX-License-Identifier: MIT
#include "capi/observedui.h"

namespace colvane {

// Sets up the scripted base class to answer from the inner port and send its events to the sink.
// selectPrinter lets the base class finish first, then calls printerChosen if the choice was
// accepted.
ObservedUiPort::ObservedUiPort(UiPort& inner, std::function<void(const QJsonObject&)> sink,
                               std::function<void()> printerChosen)
    : m_printerChosen(std::move(printerChosen))
{
    setAnsweringPort(&inner);
    setKeepEvents(false);
    setEventSink(std::move(sink));
}

bool ObservedUiPort::selectPrinter(const QString& title)
{
    const bool accepted = ScriptedUiPort::selectPrinter(title);
    if (accepted && m_printerChosen)
        m_printerChosen();
    return accepted;
}

} // namespace colvane
