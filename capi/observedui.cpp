// SPDX-License-Identifier: MIT
#include "capi/observedui.h"

#include "platform/events.h"

namespace colvane {

ObservedUiPort::ObservedUiPort(UiPort& inner, std::function<void(const QJsonObject&)> sink,
                               std::function<void()> printerChosen)
    : m_inner(inner), m_sink(std::move(sink)), m_printerChosen(std::move(printerChosen))
{
}

void ObservedUiPort::message(const QString& text, const QString& caption, MessageIcon icon)
{
    m_inner.message(text, caption, icon);
    m_sink(events::message(text, caption, icon == MessageIcon::Stop));
}

void ObservedUiPort::warning(const QString& text)
{
    m_inner.warning(text);
    m_sink({{QStringLiteral("event"), QStringLiteral("warning")}, {QStringLiteral("text"), text}});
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
    m_sink(events::printerSelection(title, accepted));
    return accepted;
}

PreviewResult ObservedUiPort::preview(const PageQueue& queue, const PreviewRequest& request)
{
    const int pages = queue.count();
    const PreviewResult result = m_inner.preview(queue, request);
    m_sink(events::preview(pages, result.print));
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
    m_sink(events::progress(m_progressLabel, done, m_progressTotal, !goOn));
    return goOn;
}

void ObservedUiPort::endProgress()
{
    m_inner.endProgress();
    m_progressLabel.clear();
    m_progressTotal = 0;
}

bool ObservedUiPort::keepWaiting(const QString& label)
{
    return m_inner.keepWaiting(label);
}

void ObservedUiPort::endWaiting()
{
    m_inner.endWaiting();
}

} // namespace colvane
