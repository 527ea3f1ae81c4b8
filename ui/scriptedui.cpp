// SPDX-License-Identifier: MIT
#include "ui/scriptedui.h"

#include "platform/events.h"
#include "platform/programvalues.h"

namespace colvane {

// The acts below report here only after they have been answered, so an event carries its outcome.
// Keeping and streaming are independent: with keeping off and a sink set, an event is passed on
// and not stored.
void ScriptedUiPort::record(const QJsonObject& event)
{
    if (m_keepEvents)
        m_events.append(event);
    if (m_sink)
        m_sink(event);
}

QList<QJsonObject> ScriptedUiPort::events(const QString& kind) const
{
    QList<QJsonObject> out;
    for (const QJsonObject& e : m_events)
        if (e.value(QStringLiteral("event")).toString() == kind)
            out.append(e);
    return out;
}

void ScriptedUiPort::message(const QString& text, const QString& caption, MessageIcon icon)
{
    // The event follows once the answering port has returned; without one the message counts as
    // closed at once.
    if (m_answering)
        m_answering->message(text, caption, icon);
    record(events::message(text, caption, icon == MessageIcon::Stop));
}

void ScriptedUiPort::warning(const QString& text)
{
    // The base version is named in full, since a plain call would come back to this override.
    if (m_answering)
        m_answering->warning(text);
    else
        UiPort::warning(text); // the line on standard error, as every port gives it
    record({{QStringLiteral("event"), QStringLiteral("warning")}, {QStringLiteral("text"), text}});
}

void ScriptedUiPort::setWaitPointer(bool on)
{
    if (m_answering)
        m_answering->setWaitPointer(on);
    if (m_recordWaitPointer)
        record(events::waitPointer(on));
}

bool ScriptedUiPort::selectPrinter(const QString& title)
{
    // The script's answer is only returned; it does not touch the current printer.
    const bool accepted = m_answering ? m_answering->selectPrinter(title) : m_acceptPrinter;
    record(events::printerSelection(title, accepted));
    return accepted;
}

PreviewResult ScriptedUiPort::preview(const PageQueue& queue, const PreviewRequest& request)
{
    // Counted before the queue is handed on. A scripted Exit leaves the default result: no print,
    // no choices.
    const int pages = queue.count();
    PreviewResult result;
    if (m_answering)
        result = m_answering->preview(queue, request);
    else if (m_previewAnswer == PreviewAnswer::Print)
        result = {true, m_previewChoices};
    record(events::preview(pages, result.print));
    return result;
}

void ScriptedUiPort::beginProgress(const QString& label, int total)
{
    // Kept for the step events, which carry both; beginning and ending record none of their own.
    m_progressLabel = label;
    m_progressTotal = total;
    if (m_answering)
        m_answering->beginProgress(label, total);
}

bool ScriptedUiPort::stepProgress(int done)
{
    // With a cancel point of 3, steps 1 and 2 go on, 3 and later ones cancel; a negative point
    // never cancels.
    const bool goOn = m_answering ? m_answering->stepProgress(done)
                                  : m_cancelProgressAt < 0 || done < m_cancelProgressAt;
    record(events::progress(m_progressLabel, done, m_progressTotal, !goOn));
    return goOn;
}

void ScriptedUiPort::endProgress()
{
    if (m_answering)
        m_answering->endProgress();
    m_progressLabel.clear();
    m_progressTotal = 0;
}

bool ScriptedUiPort::keepWaiting(const QString& label)
{
    return m_answering ? m_answering->keepWaiting(label) : true;
}

void ScriptedUiPort::endWaiting()
{
    if (m_answering)
        m_answering->endWaiting();
}

} // namespace colvane
