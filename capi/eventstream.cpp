// SPDX-License-Identifier: MIT
#include "capi/eventstream.h"

#include "capi/eventline.h"

namespace colvane {

// Turns events into JSON lines for one callback and thins out progress on the way. deliver notes
// failed print jobs and stop messages before it looks at the callback, so they are kept even when
// none is set. The take functions hand these notes over and clear them. passesProgress judges a
// progress event against the state the previous one left.
void EventStream::setCallback(Callback callback, void* userData)
{
    m_callback = callback;
    m_userData = userData;
}

bool EventStream::passesProgress(const QJsonObject& event)
{
    const int done = event.value(QStringLiteral("done")).toInt();
    const int total = event.value(QStringLiteral("total")).toInt();
    if (total != m_progressTotal || done < m_progressDone) { // a new progress run
        m_progressTotal = total;
        // No real step gives -1, so the first event of a new run passes.
        m_progressPercent = -1;
    }
    m_progressDone = done;
    // Widened before the multiplication so that a large count cannot overflow. With a total of
    // 300, steps 1 and 2 both give 0 and the second is held back; step 3 gives 1 and passes. A
    // total of 0 counts as complete.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    const bool last = done >= total;
    const bool cancelled = event.value(QStringLiteral("cancelled")).toBool();
    if (percent == m_progressPercent && !last && !cancelled)
        return false;
    m_progressPercent = percent;
    return true;
}

void EventStream::deliver(const QJsonObject& event)
{
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("print-job") && !event.value(QStringLiteral("ok")).toBool()) {
        m_printFailed = true;
        m_printFailure = event.value(QStringLiteral("reason")).toString();
    }
    if (kind == QLatin1String("message") && !m_stopped &&
        event.value(QStringLiteral("icon")).toString() == QLatin1String("stop")) {
        m_stopped = true;
        m_stopText = event.value(QStringLiteral("text")).toString();
    }
    if (!m_callback)
        return;
    if (kind == QLatin1String("progress")) {
        if (!passesProgress(event))
            return;
        const QString label = event.value(QStringLiteral("label")).toString();
        if (label.contains(QLatin1String("%1"))) {
            QJsonObject filled = event;
            filled.insert(QStringLiteral("label"),
                          label.arg(event.value(QStringLiteral("done")).toInt())
                              .arg(event.value(QStringLiteral("total")).toInt()));
            // The line is a temporary that lives until the callback returns, so a callback that
            // needs it longer must copy it.
            m_callback(eventLine(filled).constData(), m_userData);
            return;
        }
    }
    m_callback(eventLine(event).constData(), m_userData);
}

bool EventStream::takePrintFailure(QString* reason)
{
    const bool failed = m_printFailed;
    if (failed && reason)
        *reason = m_printFailure;
    m_printFailed = false;
    m_printFailure.clear();
    return failed;
}

bool EventStream::takeStop(QString* text)
{
    const bool stopped = m_stopped;
    if (stopped && text)
        *text = m_stopText;
    m_stopped = false;
    m_stopText.clear();
    return stopped;
}

} // namespace colvane
