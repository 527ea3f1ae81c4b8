#include "capi/findingui.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace colvane {

PreviewResult FindingUiPort::preview(const PageQueue& queue, const PreviewRequest& request)
{
    if (!m_options.text.isEmpty()) {
        int matches = 0;
        int unreadable = 0;
        const auto mm = [](double v) { return std::round(v * 100.0) / 100.0; };
        for (int page = 1; page <= queue.count(); ++page) {
            const Result<PageDescription> description =
                readPageForDrawing(queue.pageFile(page), queue.count());
            if (!description) {
                ++unreadable;
                continue;
            }
            for (const TextMatch& match : findOnPage(description.value(), m_options)) {
                const QRectF box = matchBoxMm(description.value(), match);
                record({{QStringLiteral("event"), QStringLiteral("find")},
                        {QStringLiteral("page"), page},
                        {QStringLiteral("box"),
                         QJsonArray{mm(box.x()), mm(box.y()), mm(box.width()), mm(box.height())}},
                        {QStringLiteral("text"), description->texts.at(match.text).text}});
                ++matches;
            }
        }
        QJsonObject count{{QStringLiteral("event"), QStringLiteral("find-count")},
                          {QStringLiteral("find"), m_options.text},
                          {QStringLiteral("matches"), matches}};
        if (unreadable > 0)
            count.insert(QStringLiteral("unreadable-pages"), unreadable);
        record(count);
    }
    return ScriptedUiPort::preview(queue, request);
}

} // namespace colvane
