// SPDX-License-Identifier: MIT
#pragma once
// A UiPort without a display: records every event in order and answers from a script.
// Used by the tests and by colvane-run, which prints each event as a JSON line; the
// library's window mode lets the window port answer instead (capi/observedui.h), so that
// its acts become the same events.
#include "ui/uiport.h"

#include <QJsonObject>
#include <QList>
#include <functional>

namespace colvane {

class ScriptedUiPort : public UiPort
{
public:
    enum class PreviewAnswer { Print, Exit };

    // Called for each recorded event as it happens (colvane-run streams them).
    void setEventSink(std::function<void(const QJsonObject&)> sink) { m_sink = std::move(sink); }
    // Whether events() keeps what was recorded (on by default). A port that only streams to
    // its sink turns it off, so that memory does not grow with the number of events.
    void setKeepEvents(bool keep) { m_keepEvents = keep; }
    // Other layers record their own events here too (notify, print-job).
    void record(const QJsonObject& event);
    // Every event so far, each with an "event" member as colvane-run prints it (built by
    // platform/events.h, described in docs/events.md), and wait-pointer{on} when asked.
    const QList<QJsonObject>& events() const { return m_events; }
    QList<QJsonObject> events(const QString& kind) const;
    void clearEvents() { m_events.clear(); }

    // Every act is passed first to `port` (not owned; nullptr: none), whose answers replace
    // the script's: the events then report what a person answered there.
    void setAnsweringPort(UiPort* port) { m_answering = port; }

    // The acts, each beside the script's answer to it. The answers hold for every act that
    // follows.
    void message(const QString& text, const QString& caption, MessageIcon icon) override;
    void warning(const QString& text) override;
    void setWaitPointer(bool on) override;
    // Whether wait-pointer events are recorded (off by default: colvane-run does not print them).
    void setRecordWaitPointer(bool on) { m_recordWaitPointer = on; }

    bool selectPrinter(const QString& title) override;
    void setPrinterSelectionAnswer(bool accept) { m_acceptPrinter = accept; }

    PreviewResult preview(const PageQueue& queue, const PreviewRequest& request) override;
    void setPreviewAnswer(PreviewAnswer answer) { m_previewAnswer = answer; }
    // Choices that a Print from the preview carries (pages, copies...); none by default.
    void setPreviewChoices(std::optional<PrintChoices> choices)
    {
        m_previewChoices = std::move(choices);
    }

    void beginProgress(const QString& label, int total) override;
    bool stepProgress(int done) override;
    // Answer "cancel" from the progress step whose `done` reaches this (-1: never).
    void setCancelProgressAt(int done) { m_cancelProgressAt = done; }
    void endProgress() override;

    bool keepWaiting(const QString& label) override; // the script never cancels a wait
    void endWaiting() override;

private:
    QList<QJsonObject> m_events;
    std::function<void(const QJsonObject&)> m_sink;
    bool m_acceptPrinter = true;
    PreviewAnswer m_previewAnswer = PreviewAnswer::Exit;
    std::optional<PrintChoices> m_previewChoices;
    int m_cancelProgressAt = -1;
    bool m_recordWaitPointer = false;
    bool m_keepEvents = true;
    QString m_progressLabel;
    int m_progressTotal = 0;
    UiPort* m_answering = nullptr;
};

} // namespace colvane
