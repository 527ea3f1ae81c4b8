// SPDX-License-Identifier: MIT
#pragma once
// The report engine: one report form instance with its bands and controls, the paginator
// that stacks detail lines and finishes pages, and the page output (page files while
// previewing, straight to a print job after a flush). Control numbers are the form's.
// Positions are form millimetres. All methods are no-ops returning false or an error when
// the report is not open or the control does not exist; nothing throws.
#include "engine/printerport.h"
#include "engine/reportform.h"
#include "platform/pagequeue.h"
#include "platform/status.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace colvane {

class PageStore;

class ReportEngine
{
public:
    explicit ReportEngine(FormDef form);
    ~ReportEngine();

    // Builds bands and controls afresh from the form and starts previewing: each finished
    // page is written into `store` and its name appended to `queue` (both outlive the run).
    // A store that is not active is begun. Fails when the report is already open.
    Status open(PageQueue* queue, PageStore* store);
    bool isOpen() const;

    bool hasControl(int control) const;
    bool setX(int control, int xMm);
    bool setY(int control, int yMm);
    bool setWidth(int control, int widthMm);
    bool setHeight(int control, int heightMm);
    bool setHidden(int control, bool hidden);
    bool setText(int control, const QString& text);   // an image's text is its picture file
    bool setAltText(int control, const QString& alt); // an image's alternative text
    bool setAlignment(int control, TextAlign align);
    std::optional<int> x(int control) const;
    std::optional<QString> text(int control) const;
    std::optional<bool> isHidden(int control) const;
    std::optional<TextAlign> alignment(int control) const;

    // A variable text shows *field, read whenever its band prints. `field` must outlive the run.
    // A binding holds for later runs too, until it is replaced (nullptr removes it).
    void bindVariable(int control, const QString* field);
    // Binds every variable text whose form binding is `binding` ("headText", ...).
    void bindVariable(const QString& binding, const QString* field);
    // The form this engine fills, and its column c (from 1); none beyond the form's columns.
    const FormDef& form() const;
    std::optional<ColumnDef> column(int column) const;
    // The report's typeface, used by every text of the page.
    void setFontName(const QString& family);
    QString fontName() const;

    // The totals lines of the detail area for this run (the INI key "Totals"); the form's
    // total bindings hold without. Set before the first detail line; ignored when not open.
    void setTotals(const TotalsRequest& request);
    // The run's warnings not yet handed out (unreadable amounts at the end of the report's
    // pages, codes that cannot be drawn), each once; those of a closed run until taken.
    QStringList takeWarnings();

    // Prints band -1 (the detail line); starts a new page when the line does not fit.
    Status printDetail();
    // Finishes the page being filled. With no page started yet in this run, produces one
    // page with only the page bands; right after a finished page it does nothing.
    Status endPage();

    // Leaves preview mode: prints every queued page file in order as one job on `printer`,
    // taking each record off the queue. Pages finished afterwards go straight to the job.
    // `progress(done, total)` returning false abandons the job: nothing reaches the printer.
    // Returns false only when no job could start.
    // A run that lost a page (one that could not be stored, an unreadable page file, a page
    // too large to print) prints nothing: close() reports the job as failed with the pages
    // and the first reason ("Pages 2, 5 were lost: ...").
    Status flushPreview(PrinterPort& printer, const PrintJobRequest& request,
                        const std::function<bool(int done, int total)>& progress = {});

    // Completes the print job (if a flush started one) and discards bands and controls.
    // Returns the job's result when there was a job.
    std::optional<PrintJobResult> close();
    // From another thread while close() waits for the printer: close() stops waiting and
    // the job fails with the reason.
    void interruptPrinting();

    // How many pages this report has finished (queued or printed) since open(); 0 when closed.
    int pagesFinished() const;
    // Pages of this run that cannot be printed, in order (see flushPreview).
    QList<int> lostPages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace colvane
