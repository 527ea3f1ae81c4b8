// SPDX-License-Identifier: MIT
#pragma once
// The events of a library session on their way to the caller's callback: each one is
// turned into its JSON line and delivered at once, then forgotten. Progress events get
// their label's %1 (done) and %2 (total) filled in, and at most one event per percent
// passes (the first, each step that reaches a new percent, the last and a cancelling
// one). Failed print jobs and stop messages are remembered until the caller takes them.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace colvane {

class EventStream
{
public:
    using Callback = void (*)(const char* eventJson, void* userData);

    void setCallback(Callback callback, void* userData);
    void deliver(const QJsonObject& event);

    // Whether a print job failed since the last call; `reason` gets the last one's reason.
    bool takePrintFailure(QString* reason);
    // Whether a stop message was shown since the last take; `text` gets the first one's text.
    bool takeStop(QString* text);

private:
    bool passesProgress(const QJsonObject& event);

    Callback m_callback = nullptr;
    void* m_userData = nullptr;
    bool m_printFailed = false;
    QString m_printFailure;
    bool m_stopped = false;
    QString m_stopText;
    int m_progressTotal = -1;
    int m_progressDone = -1;
    int m_progressPercent = -1;
};

} // namespace colvane
