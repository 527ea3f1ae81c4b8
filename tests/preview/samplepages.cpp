// SPDX-License-Identifier: MIT
#include "samplepages.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <algorithm>

namespace colvane::testing {

// Builds made-up invoice pages and writes them to disk, so that preview tests have pages whose
// content can be worked out from the page number. samplePage() fills one description in memory,
// writeSamplePages() stores one file per page and queues the paths in page order, and
// prepareWindowTest() first sets fonts and the configuration folder for the whole process. Invoice
// numbers run on from page to page, and the tests' expected counts and pages rest on that
// numbering.
PageDescription samplePage(int pageNumber, int detailLines)
{
    PageDescription page;
    page.pageNumber = pageNumber;
    const auto text = [&page](double x, double y, double w, double pt, int weight, TextAlign align,
                              const QString& s) {
        page.texts.append(PageText{.xMm = x,
                                   .yMm = y,
                                   .widthMm = w,
                                   .pointSize = pt,
                                   .weight = weight,
                                   .align = align,
                                   .text = s});
    };
    const auto rule = [&page](double x1, double y1, double x2, double y2) {
        page.rules.append(PageRule{x1, y1, x2, y2});
    };
    text(20, 15, 178, 12, 700, TextAlign::Center, QStringLiteral("Invoice List"));
    text(150, 28, 48, 28, 700, TextAlign::Right, QString::number(pageNumber));
    text(20, 30, 100, 9, 400, TextAlign::Left, QStringLiteral("Receivables, all branches"));
    const QString headings[4] = {QStringLiteral("INVOICE NO"), QStringLiteral("RECON DATE"),
                                 QStringLiteral("CUSTOMER"), QStringLiteral("AMOUNT")};
    const double columns[4] = {20, 60, 100, 160};
    for (int c = 0; c < 4; ++c)
        text(columns[c], 48, 38, 9, 700, c == 3 ? TextAlign::Right : TextAlign::Left, headings[c]);
    rule(20, 54, 198, 54);
    for (int line = 0; line < detailLines; ++line) {
        // The lines share 200 mm: with 12 of them the step is 16.67 mm, so the last starts at
        // about 239 mm, well above the rule at 270.
        const double y = 56 + line * (200.0 / std::max(detailLines, 1));
        // Numbering starts at 1 and has no gaps between pages: with 12 lines, page 1 ends at 12
        // and page 2 starts at 13.
        const int invoice = (pageNumber - 1) * detailLines + line + 1;
        text(columns[0], y, 38, 9, 400, TextAlign::Left,
             QStringLiteral("INV%1").arg(invoice, 6, 10, QLatin1Char('0')));
        // The remainder keeps the day between 01 and 28, which every month has; invoice 28 gives
        // 01.
        text(columns[1], y, 38, 9, 400, TextAlign::Left,
             QStringLiteral("%1 Mar 2026").arg(1 + invoice % 28, 2, 10, QLatin1Char('0')));
        text(columns[2], y, 58, 9, 400, TextAlign::Left,
             QStringLiteral("Customer %1").arg(invoice % 977));
        // Invoice 137 gives 100 + 5069 and the cents 37, so 5169.37.
        text(columns[3], y, 38, 9, 400, TextAlign::Right,
             QStringLiteral("%1.%2")
                 .arg(100 + (invoice * 37) % 9000)
                 .arg(invoice % 100, 2, 10, QLatin1Char('0')));
    }
    rule(20, 270, 198, 270);
    text(20, 272, 120, 8, 400, TextAlign::Left,
         QStringLiteral("Invoice List  17 Dec 2026  09:05:07"));
    rule(17, 10, 201, 10);
    rule(17, 10, 17, 270);
    rule(201, 10, 201, 270);
    return page;
}

PageQueue writeSamplePages(const QString& folder, int count, QString* error)
{
    PageQueue queue;
    QDir dir(folder);
    for (int n = 1; n <= count; ++n) {
        const QString path =
            dir.filePath(QStringLiteral("page-%1.cvpg").arg(n, 5, 10, QLatin1Char('0')));
        const Status written = writePageFile(path, samplePage(n));
        if (!written) {
            if (error)
                *error = written.message;
            // Pages already written stay in the folder, but no partly filled queue is handed out.
            return PageQueue{};
        }
        queue.append(path);
    }
    return queue;
}

PageQueue prepareWindowTest(const QString& folder, int count, QString* error)
{
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    // This has to happen before the first preview window looks for its settings, and it stays in
    // force for the rest of the process.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(folder).filePath(QStringLiteral("config"))));
    const QString pages = QDir(folder).filePath(QStringLiteral("pages"));
    if (!QDir().mkpath(pages)) {
        if (error)
            *error = QStringLiteral("cannot make ") + pages;
        return {};
    }
    return writeSamplePages(pages, count, error);
}

} // namespace colvane::testing
