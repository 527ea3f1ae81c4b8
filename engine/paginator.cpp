// SPDX-License-Identifier: MIT
#include "engine/paginator.h"

#include "engine/pagestore.h"
#include "platform/pictures.h"

#include <QSet>
#include <algorithm>
#include <mutex>
#include <utility>

namespace colvane {

namespace {

constexpr int NormalWeight = 400;
constexpr int BoldWeight = 700;
constexpr qsizetype MaxReusedTexts = 4096; // the text list of a larger page is given back

// Room for a full page: every text control of the page bands, and those of the detail line
// as often as the detail area holds it.
qsizetype expectedTextsPerPage(const FormDef& form, const BandDef* detail)
{
    qsizetype pageTexts = 0;
    qsizetype lineTexts = 0;
    for (const ControlDef& c : form.controls) {
        if (c.kind != ControlKind::FixedText && c.kind != ControlKind::VariableText)
            continue;
        (c.band == BandKind::Detail ? lineTexts : pageTexts) += 1;
    }
    const int lineMm = detail ? detail->heightMm : 0;
    const qsizetype lines = lineMm > 0 ? form.detailAreaHeightMm / lineMm : 1;
    return std::min<qsizetype>(pageTexts + lineTexts * lines, 4096);
}

} // namespace

// String pictures show the text unchanged up to their capacity; the padding that the
// picture language adds is left out, so that right and centred alignment see the text.
QString variableText(const QString& picture, const QString& value)
{
    if (picture.startsWith(QLatin1Char('s'), Qt::CaseInsensitive))
        return formatStringPicture(picture, value).left(value.size());
    return formatPicture(picture, value);
}

QString pageNumberText(const QString& picture, int pageNumber)
{
    return formatPatternPicture(picture, pageNumber);
}

Paginator::Paginator(const FormDef& form, PageQueue* queue, PageStore& store)
    : m_form(form), m_queue(queue), m_store(&store)
{
    for (qsizetype c = 0; c < form.columns.size(); ++c) {
        if (form.columns.at(c).headingControl > 0)
            m_headingColumn.insert(form.columns.at(c).headingControl, int(c));
        if (form.columns.at(c).fieldControl > 0)
            m_fieldColumn.insert(form.columns.at(c).fieldControl, int(c));
    }
    for (const ControlDef& c : form.controls)
        if (c.totalColumn > 0)
            totalsOf(c.totalColumn);
    m_totals.columns.clear();
}

ColumnTotals* Paginator::totalsOf(int column)
{
    for (ColumnTotals& t : m_columnTotals)
        if (t.column() == column)
            return &t;
    if (column < 1 || column > m_form.columns.size())
        return nullptr;
    m_columnTotals.append(ColumnTotals(column));
    return &m_columnTotals.last();
}

void Paginator::setTotals(const TotalsRequest& request)
{
    m_totals = request;
    m_totals.columns.removeIf(
        [this](const TotalColumnRequest& c) { return c.scopes == 0 || !totalsOf(c.column); });
    m_footLines =
        (m_totals.asks(TotalScope::Page) ? 1 : 0) + (m_totals.asks(TotalScope::Report) ? 1 : 0);
}

QStringList Paginator::takeWarnings()
{
    return std::exchange(m_warnings, {});
}

void Paginator::gatherUnreadableWarnings()
{
    for (ColumnTotals& t : m_columnTotals)
        if (const QString warning = t.takeUnreadableWarning(); !warning.isEmpty())
            m_warnings.append(warning);
}

// The fields of the line just printed, added to their columns' totals.
void Paginator::addToTotals(const BandContext& context)
{
    for (ColumnTotals& t : m_columnTotals) {
        const int field = m_form.columns.at(t.column() - 1).fieldControl;
        for (const ControlState& c : context.controls)
            if (c.def.number == field) {
                if (!c.def.hidden)
                    t.addField(c.def.text, m_page->pageNumber);
                break;
            }
    }
}

// A line of its own in the detail area: the label in the heading font at the line's left,
// each asked-for total bold, placed and aligned as its column's field.
void Paginator::writeTotalLine(TotalScope scope, const BandContext& context)
{
    const BandDef* detail = band(BandKind::Detail);
    const double lineXMm = m_form.detailAreaXMm + (detail ? detail->xMm : 0);
    const double lineYMm = m_form.detailAreaYMm + m_nextLineMm + (detail ? detail->yMm : 0);
    const auto controlNumbered = [&context](int number) -> const ControlDef* {
        for (const ControlState& c : context.controls)
            if (c.def.number == number)
                return &c.def;
        return nullptr;
    };
    bool labelled = false;
    for (const TotalColumnRequest& request : std::as_const(m_totals.columns)) {
        if (!(request.scopes & (1u << quint8(scope))))
            continue;
        const ColumnDef& column = m_form.columns.at(request.column - 1);
        const ControlDef* field = controlNumbered(column.fieldControl);
        const ControlDef* heading = controlNumbered(column.headingControl);
        if (!field)
            continue;
        if (!labelled) {
            PageText label;
            label.xMm = lineXMm;
            label.yMm = lineYMm + field->yMm;
            label.pointSize =
                heading && heading->pointSize > 0 ? heading->pointSize : m_form.pointSize;
            label.weight = heading && heading->weight > 0 ? heading->weight : NormalWeight;
            label.text = m_totals.labels[int(scope)];
            label.role = TextRole::TotalsLabel;
            label.row = m_pageLines;
            if (!label.text.isEmpty())
                m_page->texts.append(std::move(label));
            labelled = true;
        }
        PageText amount;
        amount.xMm = lineXMm + field->xMm;
        amount.yMm = lineYMm + field->yMm;
        amount.widthMm = field->widthMm;
        amount.heightMm = field->heightMm;
        amount.pointSize = field->pointSize > 0 ? field->pointSize : m_form.pointSize;
        amount.weight = BoldWeight;
        amount.align = field->align;
        if (field->align == TextAlign::Decimal)
            amount.decimalStopMm = field->widthMm > 0 ? field->widthMm : NaturalDecimalStopMm;
        amount.text = totalsOf(request.column)->text(scope);
        amount.role = TextRole::Totals;
        amount.column = request.column - 1;
        amount.row = m_pageLines;
        m_page->texts.append(std::move(amount));
    }
    m_nextLineMm += detail ? detail->heightMm : 0;
    ++m_pageLines;
}

// A form's text bound to a total: the page's and the carried-forward sum when the page is
// written (no carried-forward on the first page), the report's on the page that ends it.
QString Paginator::totalText(const ControlDef& def) const
{
    for (const ColumnTotals& t : m_columnTotals) {
        if (t.column() != def.totalColumn)
            continue;
        if (def.totalScope == TotalScope::Carried && m_page->pageNumber == 1)
            return {};
        if (def.totalScope == TotalScope::Report && !m_reportEnding)
            return {};
        return t.text(def.totalScope);
    }
    return {};
}

Paginator::~Paginator()
{
    if (m_job && !m_jobAbandoned)
        m_job->abandon(); // a run torn down without close() prints nothing half-done
}

const BandDef* Paginator::band(BandKind kind) const
{
    for (const BandDef& b : m_form.bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

void Paginator::printBand(BandKind kind, const BandContext& context, double originXMm,
                          double originYMm)
{
    PageDescription& page = *m_page;
    for (const ControlState& c : context.controls) {
        const ControlDef& def = c.def;
        if (def.band != kind || def.hidden)
            continue;
        const double x = originXMm + def.xMm;
        const double y = originYMm + def.yMm;
        switch (def.kind) {
        case ControlKind::Rule:
            page.rules.append(PageRule{x, y, x + def.widthMm, y + def.heightMm, def.ruleStyle});
            break;
        case ControlKind::Image:
            if (!c.picture.path.isEmpty()) {
                PageImage image;
                image.xMm = x;
                image.yMm = y;
                image.widthMm = def.widthMm > 0 ? def.widthMm : c.picture.naturalMm.width();
                image.heightMm = def.heightMm > 0 ? def.heightMm : c.picture.naturalMm.height();
                image.path = c.picture.path;
                image.alt = def.alt;
                page.images.append(image);
            }
            break;
        case ControlKind::Code:
            printCode(def, context, x, y);
            break;
        case ControlKind::FixedText:
        case ControlKind::VariableText: {
            QString text = def.text;
            bool countPicture = false;
            if (def.kind == ControlKind::VariableText) {
                if (def.binding == QLatin1String("pageNumber")) {
                    countPicture = pictureUsesPageCount(def.picture);
                    text =
                        countPicture ? def.picture : pageNumberText(def.picture, page.pageNumber);
                } else if (def.totalColumn > 0) {
                    text = totalText(def);
                } else {
                    const QString* field = context.bindings.value(def.number);
                    text = field ? variableText(def.picture, *field) : QString();
                }
            }
            if (text.isEmpty())
                break;
            PageText t;
            t.xMm = x;
            t.yMm = y;
            t.widthMm = def.widthMm;
            t.heightMm = def.heightMm;
            t.pointSize = def.pointSize > 0 ? def.pointSize : m_form.pointSize;
            t.weight = def.weight > 0 ? def.weight : NormalWeight;
            t.align = def.align;
            if (def.align == TextAlign::Decimal)
                t.decimalStopMm = def.widthMm > 0 ? def.widthMm : NaturalDecimalStopMm;
            t.text = std::move(text);
            t.pageCount = countPicture;
            setRole(t, def);
            page.texts.append(std::move(t));
            break;
        }
        }
    }
}

Result<QString> codeText(const QString& pattern, const FormDef& form, const BandContext& context,
                         int pageNumber)
{
    static const QHash<QString, QString> pageTexts{
        {QStringLiteral("V_L"), QStringLiteral("leftText")},
        {QStringLiteral("V_R"), QStringLiteral("rightText")},
        {QStringLiteral("V_H"), QStringLiteral("headText")},
        {QStringLiteral("V_F"), QStringLiteral("footText")},
        {QStringLiteral("V_O"), QStringLiteral("pageHeaderText")}};
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) != QLatin1Char('{')) {
            out += pattern.at(i);
            continue;
        }
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), i);
        if (close < 0)
            return Result<QString>::failure(QStringLiteral("a '{' has no '}'"));
        const QString name = pattern.mid(i + 1, close - i - 1).trimmed();
        i = close;
        if (name == QLatin1String("page")) {
            out += QString::number(pageNumber);
        } else if (pageTexts.contains(name)) {
            const QString* text = context.namedBindings
                                      ? context.namedBindings->value(pageTexts.value(name))
                                      : nullptr;
            if (text)
                out += *text;
        } else if (name.startsWith(QLatin1String("column "))) {
            bool ok = false;
            const int column = name.mid(7).toInt(&ok);
            if (!ok || column < 1 || column > form.columns.size())
                return Result<QString>::failure(
                    QStringLiteral("{%1} names no column of the form").arg(name));
            const int field = form.columns.at(column - 1).fieldControl;
            for (const ControlState& c : context.controls)
                if (c.def.number == field)
                    out += c.def.text;
        } else {
            return Result<QString>::failure(
                QStringLiteral("{%1} is no placeholder (page, V_L, V_R, V_H, V_F, V_O, column N)")
                    .arg(name));
        }
    }
    return out;
}

// A code that cannot be drawn leaves its place empty and is told once, naming the control,
// the page and why.
void Paginator::printCode(const ControlDef& def, const BandContext& context, double xMm, double yMm)
{
    const int pageNumber = m_page->pageNumber;
    Result<QString> text = codeText(def.text, m_form, context, pageNumber);
    Result<PageCode> code = text ? layOutCode(def.symbology, text.value(), xMm, yMm,
                                              QSizeF(def.widthMm, def.heightMm), def.quietZone)
                                 : Result<PageCode>::failure(text.error());
    if (code) {
        m_page->codes.append(std::move(code.value()));
        return;
    }
    if (m_codesWarned.contains(def.number))
        return;
    m_codesWarned.append(def.number);
    m_warnings.append(QStringLiteral("Code control %1 on page %2 draws nothing: %3.")
                          .arg(def.number)
                          .arg(pageNumber)
                          .arg(code.error()));
}

void Paginator::setRole(PageText& text, const ControlDef& def) const
{
    if (def.band == BandKind::Detail) {
        const auto field = m_fieldColumn.constFind(def.number);
        if (field != m_fieldColumn.constEnd()) {
            text.role = TextRole::Detail;
            text.column = *field;
            text.row = m_pageLines;
        }
        return; // other texts of a detail line stand on their own
    }
    if (def.band == BandKind::SecondDetail)
        return;
    const auto heading = m_headingColumn.constFind(def.number);
    if (heading != m_headingColumn.constEnd()) {
        text.role = TextRole::ColumnHeading;
        text.column = *heading;
    } else {
        text.role =
            def.kind == ControlKind::VariableText && def.binding == QLatin1String("pageNumber")
                ? TextRole::PageNumber
                : TextRole::PageText;
    }
}

void Paginator::startPage(const BandContext& context)
{
    if (m_spare) { // the lists of the page written last keep their room
        m_page = PageDescription{};
        m_page->texts = std::move(m_spare->texts);
        m_page->rules = std::move(m_spare->rules);
        m_page->images = std::move(m_spare->images);
        m_page->codes = std::move(m_spare->codes);
        m_spare.reset();
        m_page->texts.clear();
        m_page->rules.clear();
        m_page->images.clear();
        m_page->codes.clear();
    } else {
        m_page = PageDescription{};
    }
    m_page->texts.reserve(expectedTextsPerPage(m_form, band(BandKind::Detail)));
    m_page->pageNumber = ++m_pagesStarted;
    m_page->paperMm = m_form.paperMm;
    m_page->fontFamily = context.fontFamily;
    m_nextLineMm = 0;
    for (ColumnTotals& t : m_columnTotals)
        t.startPage();
    m_pageLines = 0;
    if (const BandDef* header = band(BandKind::PageHeader))
        printBand(BandKind::PageHeader, context, header->xMm, header->yMm);
    if (m_page->pageNumber > 1 && m_totals.asks(TotalScope::Carried))
        writeTotalLine(TotalScope::Carried, context);
}

Status Paginator::finishPage(const BandContext& context, bool reportEnds)
{
    m_reportEnding = reportEnds;
    if (m_totals.asks(TotalScope::Page))
        writeTotalLine(TotalScope::Page, context);
    if (reportEnds && m_totals.asks(TotalScope::Report))
        writeTotalLine(TotalScope::Report, context);
    if (reportEnds)
        gatherUnreadableWarnings();
    if (const BandDef* footer = band(BandKind::PageFooter))
        printBand(BandKind::PageFooter, context, footer->xMm, footer->yMm);
    if (const BandDef* form = band(BandKind::PageForm))
        printBand(BandKind::PageForm, context, form->xMm, form->yMm);
    m_reportEnding = false;
    m_page->fontFamily = context.fontFamily;
    PageDescription page = std::move(*m_page);
    m_page.reset();
    ++m_pagesFinished;

    if (m_job && m_form.usesPageCount) {
        // The page shows the report's page count, known at finishJob(): it is stored like a
        // previewed page and handed to the job from there.
        const QString path = m_store ? m_store->nextPagePath() : QString();
        if (path.isEmpty()) {
            losePage(page.pageNumber, QStringLiteral("The report has no folder for its pages."));
            return Status::failure(QStringLiteral("The report has no folder for its pages."));
        }
        m_store->writePage(path, page);
        m_deferred.append(path);
        m_deferredNumbers.append(page.pageNumber);
        return settleWrites(false);
    }
    if (m_job) {
        fitToPageLimits(page); // as writing a page file fits it (encodePage), on the writer thread
        const QString problem = pageLimitProblem(page);
        if (!problem.isEmpty())
            losePage(
                page.pageNumber,
                QStringLiteral("Page %1 cannot be printed: %2").arg(page.pageNumber).arg(problem));
        else if (!m_jobAbandoned)
            m_job->addPage(page); // a failing job says why in finish()
        return Status::success();
    }
    const QString path = m_store->nextPagePath();
    if (path.isEmpty()) {
        const Status none =
            Status::failure(QStringLiteral("The report has no folder for its pages."));
        losePage(page.pageNumber, none.message);
        return none;
    }
    m_store->writePage(path, page); // encoded now: the page stays on this thread
    m_queue->append(path);
    m_queuedNumbers.append(page.pageNumber);
    if (page.texts.capacity() <= MaxReusedTexts)
        m_spare = std::move(page);
    return settleWrites(false);
}

Status Paginator::settleWrites(bool wait)
{
    const QList<PageStore::WriteFailure> failed = m_store->takeWriteFailures(wait);
    if (failed.isEmpty())
        return Status::success();
    // A page that was not stored leaves the queue, so the preview and the flush never see it.
    QSet<QString> paths;
    QSet<int> numbers;
    for (const PageStore::WriteFailure& f : failed) {
        paths.insert(f.path);
        numbers.insert(f.pageNumber);
        losePage(f.pageNumber, f.reason);
    }
    const QStringList files = m_queue->pageFiles();
    m_queue->clear();
    for (const QString& file : files)
        if (!paths.contains(file))
            m_queue->append(file);
    m_queuedNumbers.removeIf([&numbers](int n) { return numbers.contains(n); });
    return Status::failure(failed.first().reason);
}

namespace {

// "2, 5, 53-189"
QString pageList(const QList<int>& pages)
{
    QStringList parts;
    for (qsizetype i = 0; i < pages.size();) {
        qsizetype j = i;
        while (j + 1 < pages.size() && pages.at(j + 1) == pages.at(j) + 1)
            ++j;
        parts << (j == i ? QString::number(pages.at(i))
                         : QStringLiteral("%1-%2").arg(pages.at(i)).arg(pages.at(j)));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

void Paginator::losePage(int pageNumber, const QString& reason)
{
    if (m_lostPages.isEmpty())
        m_lostReason = reason;
    m_lostPages.insert(std::lower_bound(m_lostPages.begin(), m_lostPages.end(), pageNumber),
                       pageNumber);
    if (m_job)
        failJob();
}

// A run that lost a page prints nothing: the job is dropped and fails with the pages and why.
// The job is failed with the pages lost so far; a flush holds this until it has them all.
void Paginator::failJob()
{
    if (m_lostPages.isEmpty() || !m_job || m_holdJobFailure ||
        (m_jobAbandoned && m_jobFailure.isEmpty()))
        return; // nothing lost, no job yet, the flush goes on, or the user cancelled it already
    m_jobFailure = (m_lostPages.size() == 1 ? QStringLiteral("Page %1 was lost: %2")
                                            : QStringLiteral("Pages %1 were lost: %2"))
                       .arg(pageList(m_lostPages), m_lostReason);
    if (!m_jobAbandoned) {
        m_job->fail(m_jobFailure);
        m_jobAbandoned = true;
    }
}

void Paginator::settleWritesForLater(bool wait)
{
    if (const Status settled = settleWrites(wait); !settled && m_heldFailure)
        m_heldFailure = settled;
}

Status Paginator::printDetail(const BandContext& context)
{
    const Status held = std::exchange(m_heldFailure, Status::success());
    const BandDef* detail = band(BandKind::Detail);
    const double lineHeightMm = detail ? detail->heightMm : 0;
    // A page keeps a line free for each total at its foot, so that the totals never leave it.
    if (m_page &&
        m_nextLineMm + lineHeightMm > m_form.detailAreaHeightMm - m_footLines * lineHeightMm) {
        Status finished = finishPage(context);
        if (!finished)
            return held ? finished : held;
    }
    if (!m_page)
        startPage(context);
    const double x = m_form.detailAreaXMm + (detail ? detail->xMm : 0);
    const double y = m_form.detailAreaYMm + m_nextLineMm + (detail ? detail->yMm : 0);
    printBand(BandKind::Detail, context, x, y);
    if (!m_columnTotals.isEmpty())
        addToTotals(context);
    m_nextLineMm += lineHeightMm;
    ++m_pageLines;
    return held;
}

Status Paginator::endPage(const BandContext& context)
{
    Status ended = Status::success();
    if (m_page || m_pagesStarted == 0) {
        if (!m_page)
            startPage(context);
        ended = finishPage(context, true);
    }
    gatherUnreadableWarnings();
    const Status settled = settleWrites(true); // every queued page is on disk for the preview
    const Status held = std::exchange(m_heldFailure, Status::success());
    return !held ? held : !ended ? ended : settled;
}

Status Paginator::flush(PrinterPort& printer, const PrintJobRequest& request,
                        const std::function<bool(int done, int total)>& progress)
{
    if (m_job)
        return Status::failure(QStringLiteral("The report is already printing."));
    // Pages not stored are listed by losePage and fail the job below, with their reason.
    static_cast<void>(settleWrites(true));
    // The job gets the chosen pages only, last first when the printer does not reverse them.
    const PrintChoices& choices = request.choices;
    QList<int> pageNumbers = choices.pages.select(m_queue->count());
    if (pageNumbers.isEmpty() && !m_queue->isEmpty()) {
        // Nothing of what was asked for would be printed: a failed job, never a silent one.
        const QString range = choices.pages.toString();
        const bool onePage = !range.contains(u'-') && !range.contains(u',');
        const QString refused =
            (onePage ? QStringLiteral("Page %1 is not in the report, which has %2.")
                     : QStringLiteral("The pages %1 are not in the report, which has %2."))
                .arg(range, m_queue->count() == 1
                                ? QStringLiteral("1 page")
                                : QStringLiteral("%1 pages").arg(m_queue->count()));
        printer.refuseJob(request, refused);
        return Status::failure(refused);
    }
    if (choices.reverse && !printer.reversesPages())
        std::reverse(pageNumbers.begin(), pageNumbers.end());

    PrintJobRequest jobRequest = request;
    jobRequest.documentName.clear();
    Result<std::unique_ptr<PrintJob>> started = printer.startJob(jobRequest);
    if (!started)
        return Status::failure(started.error());
    m_job = std::move(started.value());
    m_jobAbandoned = false;
    m_holdJobFailure = true; // every page lost in the flush is named in the one failure

    // The queue's compact copy (a number a page), each path made when its page is handed over:
    // the flush's memory does not grow with the report.
    const PageQueue queued = *m_queue;
    m_queue->clear();
    const int total = int(pageNumbers.size());
    int done = 0;
    bool cancelled = false;
    // The job may read its page files on threads of its own: what it could not read is
    // gathered here and listed, in page order, once it has read them all.
    std::mutex lostMutex;
    QList<std::pair<int, QString>> lostInJob;
    for (const int position : pageNumbers) {
        const int index = position - 1;
        const int pageNumber =
            index < m_queuedNumbers.size() ? m_queuedNumbers.at(index) : position;
        if (!cancelled) {
            if (!m_jobAbandoned && m_form.usesPageCount) {
                m_deferred.append(queued.pageFile(position));
                m_deferredNumbers.append(pageNumber);
            } else if (!m_jobAbandoned) {
                m_job->addPageFile(queued.pageFile(position),
                                   [&, pageNumber](const QString& reason) {
                                       const std::lock_guard<std::mutex> lock(lostMutex);
                                       lostInJob.append({pageNumber, reason});
                                   });
            } else if (Result<PageDescription> page = readPageFile(queued.pageFile(position));
                       !page) {
                losePage(pageNumber, page.error()); // every lost page is listed
            }
        }
        ++done;
        if (!cancelled && progress && !progress(done, total)) {
            cancelled = true;
            if (!m_jobAbandoned)
                m_job->abandon();
            m_jobAbandoned = true;
        }
    }
    if (!m_jobAbandoned)
        m_job->settlePages();
    {
        const std::lock_guard<std::mutex> lock(lostMutex);
        std::sort(lostInJob.begin(), lostInJob.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [pageNumber, reason] : std::as_const(lostInJob))
            losePage(pageNumber, reason);
    }
    m_queuedNumbers.clear();
    m_holdJobFailure = false;
    failJob(); // pages lost before or during the flush
    return Status::success();
}

std::optional<PrintJobResult> Paginator::finishJob(const BandContext& context)
{
    if (!m_job) {
        // No job: the run ends without printing, so a page lost now costs nothing.
        static_cast<void>(settleWrites(true));
        return std::nullopt;
    }
    // A page that cannot be finished is lost (losePage), which fails the job with its reason.
    if (m_page)
        static_cast<void>(finishPage(context, true));
    if (m_form.usesPageCount)
        handOverDeferredPages();
    std::unique_ptr<PrintJob> job = std::move(m_job);
    if (!m_jobFailure.isEmpty()) {
        PrintJobResult failed;
        failed.outcome = PrintJobResult::Outcome::Failed;
        failed.reason = m_jobFailure;
        return failed;
    }
    if (m_jobAbandoned) {
        PrintJobResult abandoned;
        abandoned.outcome = PrintJobResult::Outcome::Abandoned;
        return abandoned;
    }
    {
        const std::lock_guard lock(m_finishingMutex);
        m_finishing = job.get();
    }
    PrintJobResult result = job->finish();
    {
        const std::lock_guard lock(m_finishingMutex);
        m_finishing = nullptr;
    }
    return result;
}

void Paginator::handOverDeferredPages()
{
    // A page that could not be stored is lost (losePage), which fails the job with its reason.
    static_cast<void>(settleWrites(true));
    // The job reads the files on its own threads, the count known, and says what it could
    // not read; those pages are listed in page order once it has read them all.
    const int pageCount = m_pagesFinished;
    std::mutex lostMutex;
    QList<std::pair<int, QString>> lostInJob;
    m_holdJobFailure = true; // every page lost here is named in the one failure
    for (int i = 0; i < m_deferred.count() && !m_jobAbandoned; ++i) {
        const int pageNumber = m_deferredNumbers.at(i);
        m_job->addPageFile(
            m_deferred.pageFile(i + 1),
            [&, pageNumber](const QString& reason) {
                const std::lock_guard<std::mutex> lock(lostMutex);
                lostInJob.append({pageNumber, reason});
            },
            pageCount);
    }
    if (!m_jobAbandoned)
        m_job->settlePages();
    std::sort(lostInJob.begin(), lostInJob.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [pageNumber, reason] : std::as_const(lostInJob))
        losePage(pageNumber, reason);
    m_holdJobFailure = false;
    failJob();
    m_deferred.clear();
    m_deferredNumbers.clear();
}

void Paginator::interruptJob()
{
    const std::lock_guard lock(m_finishingMutex);
    if (m_finishing)
        m_finishing->interrupt();
}

} // namespace colvane
