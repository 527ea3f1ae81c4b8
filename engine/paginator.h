// SPDX-License-Identifier: MIT
#pragma once
// The paginator of a report run: stacks detail lines in the form's detail area, starts pages
// with their page header, finishes them with page footer and page form, and hands each
// finished page on at once: as a page file in the store (previewing) or to the print job
// (after a flush). Owned by ReportEngine for one run; positions are form millimetres on the sheet.
#include "engine/logo.h"
#include "engine/pagefile.h"
#include "engine/printerport.h"
#include "engine/reportform.h"
#include "engine/totals.h"
#include "platform/pagequeue.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace colvane {

class PageStore;

// A control of the open report: the form's definition with the run's changes applied.
struct ControlState
{
    ControlDef def;
    PreparedPicture picture; // images: the prepared picture, empty path = no picture
};

// What a band reads at the moment it prints.
struct BandContext
{
    const QList<ControlState>& controls;
    const QHash<int, const QString*>& bindings;
    QString fontFamily;
    // The texts bound by name ("leftText", ...), for the placeholders of codes.
    const QHash<QString, const QString*>* namedBindings = nullptr;
};

// A code control's text with its placeholders filled in: "{page}" the page number, "{V_L}",
// "{V_R}", "{V_H}", "{V_F}", "{V_O}" the page texts, "{column N}" the field of column N on the
// current line. Fails naming a placeholder it does not know.
Result<QString> codeText(const QString& pattern, const FormDef& form, const BandContext& context,
                         int pageNumber);

// Where a decimal-aligned text of natural width puts its decimal point: this far right of
// the control's x. A text without a decimal point ends there. A control with a width puts
// the stop at its right edge.
constexpr double NaturalDecimalStopMm = 20.0;

// The texts a control shows: its display picture applied to its bound value, and the page
// number through a pattern picture ("pPage <<<#p": "Page    7").
QString variableText(const QString& picture, const QString& value);
QString pageNumberText(const QString& picture, int pageNumber);

class Paginator
{
public:
    // Every paginator has a store for its pages: there is none to construct without one.
    Paginator(const FormDef& form, PageQueue* queue, PageStore& store);
    ~Paginator();

    Status printDetail(const BandContext& context);
    Status endPage(const BandContext& context);
    Status flush(PrinterPort& printer, const PrintJobRequest& request,
                 const std::function<bool(int done, int total)>& progress);
    // Finishes a page still being filled when pages go straight to a job, then the job.
    std::optional<PrintJobResult> finishJob(const BandContext& context);
    // From another thread while finishJob() waits for the printer: it stops waiting.
    void interruptJob();

    // The totals lines the detail area shows (the INI key "Totals"); a form's total bindings
    // need none. Set before the first detail line.
    void setTotals(const TotalsRequest& request);
    // What the run has to say once (unreadable amounts, codes that cannot be drawn), in the
    // order it happened; each is handed out once.
    QStringList takeWarnings();

    int pagesFinished() const { return m_pagesFinished; }
    PageStore* store() const { return m_store; }
    // Numbers of the pages of this run that were finished but cannot be printed (not stored,
    // or unreadable at the flush), in order; a job of a run that lost any page fails.
    const QList<int>& lostPages() const { return m_lostPages; }
    // Takes the outcome of the page writes so far (waiting for all of them with `wait`):
    // each page not stored is lost and leaves the queue; the first one's reason is returned.
    Status settleWrites(bool wait);
    // The same for a caller that cannot pass a failure on: its reason is kept and returned
    // by the next printDetail() or endPage().
    void settleWritesForLater(bool wait);

private:
    void startPage(const BandContext& context);
    // `reportEnds`: the page is the report's last so far (the preview or the close ends it),
    // so its report totals are known.
    Status finishPage(const BandContext& context, bool reportEnds = false);
    ColumnTotals* totalsOf(int column);
    void addToTotals(const BandContext& context);
    void writeTotalLine(TotalScope scope, const BandContext& context);
    QString totalText(const ControlDef& def) const;
    void gatherUnreadableWarnings();
    void printCode(const ControlDef& def, const BandContext& context, double xMm, double yMm);
    void printBand(BandKind kind, const BandContext& context, double originXMm, double originYMm);
    // What a text of the control `def` is to the report (PageText::role).
    void setRole(PageText& text, const ControlDef& def) const;
    const BandDef* band(BandKind kind) const;
    // Records a page that cannot be printed; the job (now or once started) fails.
    void losePage(int pageNumber, const QString& reason);
    void failJob();
    // Forms that show the page count: reads the pages kept for the job, with the count now
    // known, and hands them over in order.
    void handOverDeferredPages();

    const FormDef& m_form;
    PageQueue* m_queue;
    PageStore* m_store;
    std::optional<PageDescription> m_page;  // the page being filled
    std::optional<PageDescription> m_spare; // the page stored last, for its lists' room
    double m_nextLineMm = 0;         // top of the next detail line, from the detail area's top
    int m_pageLines = 0;             // detail and totals lines on the page being filled
    QHash<int, int> m_headingColumn; // control number -> column (from 0) it heads
    QHash<int, int> m_fieldColumn;   // control number -> column (from 0) it is the field of
    int m_pagesStarted = 0;
    int m_pagesFinished = 0;
    std::unique_ptr<PrintJob> m_job; // after a flush
    std::mutex m_finishingMutex;
    PrintJob* m_finishing = nullptr; // the job finishJob() is sending
    bool m_jobAbandoned = false;
    QList<int> m_queuedNumbers; // page numbers of the records this run appended to the queue
    QList<int> m_lostPages;
    PageQueue m_deferred;          // page files that wait for the page count (usesPageCount)
    QList<int> m_deferredNumbers;  // their page numbers
    QString m_lostReason;          // the first page's reason
    QString m_jobFailure;          // set when the job was dropped because pages were lost
    bool m_holdJobFailure = false; // while a flush gathers its lost pages: fail the job once
    Status m_heldFailure;          // a store failure no caller has been given yet
    TotalsRequest m_totals;
    QList<ColumnTotals> m_columnTotals; // every column with totals (the request's, the form's)
    int m_footLines = 0;                // detail lines a page keeps free for its totals
    bool m_reportEnding = false;        // the page being finished ends the report
    QStringList m_warnings;
    QList<int> m_codesWarned; // code controls whose failure was told
};

} // namespace colvane
