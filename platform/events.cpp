// SPDX-License-Identifier: MIT
#include "platform/events.h"

#include <QJsonArray>
#include <cmath>

namespace colvane::events {

namespace {
// Builds each public event as a JSON object and returns it; nothing is delivered or remembered
// here. kind() sets the "event" name first, and the builder for that kind then adds its own
// members. QJsonObject sorts its keys rather than keeping the order of insertion, so memberOrder()
// supplies the order for whoever writes an event out as a line.
QJsonObject kind(const char* name)
{
    return {{QStringLiteral("event"), QLatin1String(name)}};
}

double hundredths(double v)
{
    // 12.3456 becomes 12.35; halves round away from zero.
    return std::round(v * 100.0) / 100.0;
}
} // namespace

QJsonObject message(const QString& text, const QString& caption, bool stop)
{
    QJsonObject e = kind("message");
    e.insert(QStringLiteral("caption"), caption);
    e.insert(QStringLiteral("icon"), stop ? QStringLiteral("stop") : QStringLiteral("printer"));
    e.insert(QStringLiteral("text"), text);
    return e;
}

QJsonObject printerSelection(const QString& title, bool accepted)
{
    QJsonObject e = kind("printer-selection");
    e.insert(QStringLiteral("title"), title);
    e.insert(QStringLiteral("answer"),
             accepted ? QStringLiteral("accept") : QStringLiteral("cancel"));
    return e;
}

QJsonObject preview(int pages, bool print)
{
    QJsonObject e = kind("preview");
    e.insert(QStringLiteral("pages"), pages);
    // These words match the values of the "preview" option in platform/options.h.
    e.insert(QStringLiteral("answer"), print ? QStringLiteral("print") : QStringLiteral("exit"));
    return e;
}

QJsonObject progress(const QString& label, int done, int total, bool cancelled)
{
    QJsonObject e = kind("progress");
    // The label goes in as given, with any %1 and %2 unfilled; the numbers travel beside it in
    // "done" and "total".
    e.insert(QStringLiteral("label"), label);
    e.insert(QStringLiteral("done"), done);
    e.insert(QStringLiteral("total"), total);
    e.insert(QStringLiteral("cancelled"), cancelled);
    return e;
}

QJsonObject notify(const QString& procedure, const QString& report, const QString& outcome)
{
    QJsonObject e = kind("notify");
    // The three texts are told apart only by their position, so their order is part of the event's
    // format.
    e.insert(QStringLiteral("texts"), QJsonArray{procedure, report, outcome});
    return e;
}

QJsonObject find(int page, const QRectF& boxMm, const QString& text)
{
    QJsonObject e = kind("find");
    e.insert(QStringLiteral("page"), page);
    // Each number is rounded by itself, so a right edge summed from the box can be slightly off: x
    // 1.004 and width 2.004 give 1 and 2, though the edge lies at 3.008.
    e.insert(QStringLiteral("box"),
             QJsonArray{hundredths(boxMm.x()), hundredths(boxMm.y()), hundredths(boxMm.width()),
                        hundredths(boxMm.height())});
    e.insert(QStringLiteral("text"), text);
    return e;
}

QJsonObject findCount(const QString& findText, int matches, int unreadablePages)
{
    QJsonObject e = kind("find-count");
    e.insert(QStringLiteral("find"), findText);
    e.insert(QStringLiteral("matches"), matches);
    // The member is left out when every page could be read, so a reader has to take its absence as
    // zero.
    if (unreadablePages > 0)
        e.insert(QStringLiteral("unreadable-pages"), unreadablePages);
    return e;
}

QJsonObject warning(const QString& text)
{
    QJsonObject e = kind("warning");
    e.insert(QStringLiteral("text"), text);
    return e;
}

QJsonObject waitPointer(bool on)
{
    QJsonObject e = kind("wait-pointer");
    e.insert(QStringLiteral("on"), on);
    return e;
}

const QStringList& memberOrder()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // usable. Members not listed come after these: a "find" event has only "text" here, so its
    // line runs "event", "text", "box", "page".
    static const QStringList order = {
        QStringLiteral("caption"), QStringLiteral("icon"),   QStringLiteral("text"),
        QStringLiteral("title"),   QStringLiteral("texts"),  QStringLiteral("printer"),
        QStringLiteral("label"),   QStringLiteral("pages"),  QStringLiteral("copies"),
        QStringLiteral("collate"), QStringLiteral("sides"),  QStringLiteral("pageRange"),
        QStringLiteral("reverse"), QStringLiteral("color"),  QStringLiteral("paperSource"),
        QStringLiteral("done"),    QStringLiteral("total"),  QStringLiteral("answer"),
        QStringLiteral("ok"),      QStringLiteral("reason"), QStringLiteral("cancelled"),
        QStringLiteral("on"),
    };
    return order;
}

} // namespace colvane::events
