// SPDX-License-Identifier: MIT
#include "ui/scriptedui.h"

#include "platform/events.h"
#include "platform/programvalues.h"

namespace colvane {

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
    record(events::message(text, caption, icon == MessageIcon::Stop));
}

void ScriptedUiPort::warning(const QString& text)
{
    UiPort::warning(text); // the line on standard error, as every port gives it
    record({{QStringLiteral("event"), QStringLiteral("warning")}, {QStringLiteral("text"), text}});
}

void ScriptedUiPort::setWaitPointer(bool on)
{
    if (m_recordWaitPointer)
        record(events::waitPointer(on));
}

bool ScriptedUiPort::selectPrinter(const QString& title)
{
    record(events::printerSelection(title, m_acceptPrinter));
    return m_acceptPrinter;
}

PreviewResult ScriptedUiPort::preview(const PageQueue& queue, const PreviewRequest& request)
{
    (void)request;
    const bool print = m_previewAnswer == PreviewAnswer::Print;
    record(events::preview(queue.count(), print));
    if (!print)
        return {};
    return {true, m_previewChoices};
}

void ScriptedUiPort::beginProgress(const QString& label, int total)
{
    m_progressLabel = label;
    m_progressTotal = total;
}

bool ScriptedUiPort::stepProgress(int done)
{
    const bool cancel = m_cancelProgressAt >= 0 && done >= m_cancelProgressAt;
    record(events::progress(m_progressLabel, done, m_progressTotal, cancel));
    return !cancel;
}

void ScriptedUiPort::endProgress()
{
    m_progressLabel.clear();
    m_progressTotal = 0;
}

} // namespace colvane
