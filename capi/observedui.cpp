#include "capi/observedui.h"

namespace colvane {

ObservedUiPort::ObservedUiPort(UiPort& inner, std::function<void(const QJsonObject&)> sink,
                               std::function<void()> printerChosen)
    : m_inner(inner), m_sink(std::move(sink)), m_printerChosen(std::move(printerChosen))
{
}

void ObservedUiPort::message(const QString& text, const QString& caption, MessageIcon icon)
{
    m_inner.message(text, caption, icon);
    m_sink({{QStringLiteral("event"), QStringLiteral("message")},
            {QStringLiteral("caption"), caption},
            {QStringLiteral("icon"),
             icon == MessageIcon::Stop ? QStringLiteral("stop") : QStringLiteral("printer")},
            {QStringLiteral("text"), text}});
}

void ObservedUiPort::setWaitPointer(bool on)
{
    m_inner.setWaitPointer(on);
}

bool ObservedUiPort::selectPrinter(const QString& title)
{
    const bool accepted = m_inner.selectPrinter(title);
    if (accepted && m_printerChosen)
        m_printerChosen();
    m_sink({{QStringLiteral("event"), QStringLiteral("printer-selection")},
            {QStringLiteral("title"), title},
            {QStringLiteral("answer"),
             accepted ? QStringLiteral("accept") : QStringLiteral("cancel")}});
    return accepted;
}

PreviewResult ObservedUiPort::preview(const PageQueue& queue, const PreviewRequest& request)
{
    const int pages = queue.count();
    const PreviewResult result = m_inner.preview(queue, request);
    m_sink({{QStringLiteral("event"), QStringLiteral("preview")},
            {QStringLiteral("pages"), pages},
            {QStringLiteral("answer"),
             result.print ? QStringLiteral("print") : QStringLiteral("exit")}});
    return result;
}

void ObservedUiPort::beginProgress(const QString& label, int total)
{
    m_progressLabel = label;
    m_progressTotal = total;
    m_inner.beginProgress(label, total);
}

bool ObservedUiPort::stepProgress(int done)
{
    const bool goOn = m_inner.stepProgress(done);
    m_sink({{QStringLiteral("event"), QStringLiteral("progress")},
            {QStringLiteral("label"), m_progressLabel},
            {QStringLiteral("done"), done},
            {QStringLiteral("total"), m_progressTotal},
            {QStringLiteral("cancelled"), !goOn}});
    return goOn;
}

void ObservedUiPort::endProgress()
{
    m_inner.endProgress();
    m_progressLabel.clear();
    m_progressTotal = 0;
}

void ObservedUiPort::warning(const QString& text)
{
    m_inner.warning(text);
    m_sink({{QStringLiteral("event"), QStringLiteral("warning")}, {QStringLiteral("text"), text}});
}

} // namespace colvane
