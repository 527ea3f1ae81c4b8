#include "ui/scriptedui.h"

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
    record({{QStringLiteral("event"), QStringLiteral("message")},
            {QStringLiteral("caption"), caption},
            {QStringLiteral("icon"),
             icon == MessageIcon::Stop ? QStringLiteral("stop") : QStringLiteral("printer")},
            {QStringLiteral("text"), text}});
}

void ScriptedUiPort::setWaitPointer(bool on)
{
    if (m_recordWaitPointer)
        record({{QStringLiteral("event"), QStringLiteral("wait-pointer")},
                {QStringLiteral("on"), on}});
}

bool ScriptedUiPort::selectPrinter(const QString& title)
{
    record({{QStringLiteral("event"), QStringLiteral("printer-selection")},
            {QStringLiteral("title"), title},
            {QStringLiteral("answer"),
             m_acceptPrinter ? QStringLiteral("accept") : QStringLiteral("cancel")}});
    return m_acceptPrinter;
}

PreviewResult ScriptedUiPort::preview(const PageQueue& queue, const PreviewRequest& request)
{
    (void)request;
    const bool print = m_previewAnswer == PreviewAnswer::Print;
    record({{QStringLiteral("event"), QStringLiteral("preview")},
            {QStringLiteral("pages"), queue.count()},
            {QStringLiteral("answer"), print ? QStringLiteral("print") : QStringLiteral("exit")}});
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
    record({{QStringLiteral("event"), QStringLiteral("progress")},
            {QStringLiteral("label"), m_progressLabel},
            {QStringLiteral("done"), done},
            {QStringLiteral("total"), m_progressTotal},
            {QStringLiteral("cancelled"), cancel}});
    return !cancel;
}

void ScriptedUiPort::endProgress()
{
    m_progressLabel.clear();
    m_progressTotal = 0;
}

void ScriptedUiPort::warning(const QString& text)
{
    record({{QStringLiteral("event"), QStringLiteral("warning")}, {QStringLiteral("text"), text}});
}

} // namespace colvane
