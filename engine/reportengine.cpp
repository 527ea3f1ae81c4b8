// SPDX-License-Identifier: MIT
#include "engine/reportengine.h"

#include "engine/logo.h"
#include "engine/pagestore.h"
#include "engine/paginator.h"

#include <QHash>
#include <mutex>
#include <utility>

namespace colvane {

namespace {

// Keeps the state of one report run and feeds it to a Paginator, which stacks the bands and
// finishes the pages. open() copies the form's controls into ControlState entries and creates the
// paginator. The setters change those copies and leave the form as it is, so the next open()
// starts from the form again. printDetail(), endPage() and close() first prepare the pictures,
// then hand controls, bindings and typeface over in a BandContext. Field bindings outlast a run,
// and interruptPrinting() shares a mutex with close().
const QString NotOpen = QStringLiteral("The report is not open.");

} // namespace

struct ReportEngine::Impl
{
    explicit Impl(FormDef f) : form(std::move(f)) {}

    FormDef form;
    // Goes together with `paginator`: open() sets both and close() drops both. Methods that tested
    // this flag use the paginator without a null check, so the two must not drift apart.
    bool open = false;
    QList<ControlState> controls;                 // in form order; rebuilt by every open()
    QHash<int, const QString*> bindings;          // control number -> bound field, across runs
    QHash<QString, const QString*> namedBindings; // form binding name -> bound field
    QString fontName;                             // empty = the form's typeface
    int logoCount = 0; // prepared pictures of the run, for side file names
    std::unique_ptr<Paginator> paginator;
    std::mutex paginatorMutex;  // interruptPrinting() against close() dropping the paginator
    QStringList closedWarnings; // a closed run's warnings not yet taken

    // Gives null for number 0, because rules without a number all carry 0 and could not be told
    // apart. The pointer leads into `controls` and is good until open() or close() clears that
    // list.
    ControlState* control(int number)
    {
        if (!open || number == 0)
            return nullptr;
        for (ControlState& c : controls)
            if (c.def.number == number)
                return &c;
        return nullptr;
    }
    const ControlState* control(int number) const
    {
        // The cast only lets both overloads share one search; the result goes back as a pointer to
        // const.
        return const_cast<Impl*>(this)->control(number);
    }

    void prepareLogo(ControlState& c)
    {
        // Cleared first, so that each early return below and a failed preparation leave the
        // control without a picture instead of with the previous one.
        c.picture = {};
        if (c.def.text.trimmed().isEmpty() || !paginator)
            return;
        // The counter goes up with each attempt, so a picture prepared again gets a new name:
        // picture-1.png, then picture-2.png. A file named earlier in the run is not asked for
        // again.
        const QString png =
            paginator->store()->sideFilePath(QStringLiteral("picture-%1.png").arg(++logoCount));
        if (png.isEmpty())
            return;
        Result<PreparedPicture> prepared =
            preparePicture(c.def.text, png, QSizeF(c.def.widthMm, c.def.heightMm));
        if (prepared)
            c.picture = prepared.value();
    }

    // Each shown picture prepared for the size it is drawn at, before a page is made: its
    // file is named first and sized later ("Logo Info" gives the Width and Height after the
    // Image), so it is decoded only when a page draws it, and again only if its size changes.
    void preparePictures()
    {
        for (ControlState& c : controls) {
            // Hidden images are passed over without being recorded, so one that is shown later is
            // still prepared before the next band.
            if (c.def.kind != ControlKind::Image || c.def.hidden)
                continue;
            const QSizeF drawn(c.def.widthMm, c.def.heightMm);
            const auto prepared = picturesPreparedFor.constFind(c.def.number);
            if (prepared != picturesPreparedFor.cend() && *prepared == drawn)
                continue;
            // Recorded before the attempt and whatever its outcome, so a picture that cannot be
            // prepared is not tried again for each detail line. A new size or setText() brings the
            // next attempt.
            picturesPreparedFor.insert(c.def.number, drawn);
            prepareLogo(c);
        }
    }
    QHash<int, QSizeF> picturesPreparedFor; // image control -> the size its picture is for
};

ReportEngine::ReportEngine(FormDef form) : d(std::make_unique<Impl>(std::move(form))) {}

// Defaulted here and not in the header, because unique_ptr needs the complete Impl to destroy it.
ReportEngine::~ReportEngine() = default;

Status ReportEngine::open(PageQueue* queue, PageStore* store)
{
    if (d->open)
        return Status::failure(QStringLiteral("The report is already open."));
    if (!queue || !store)
        return Status::failure(QStringLiteral("The report has nowhere to keep its pages."));
    // The last step that can fail. Nothing of the engine has changed up to here, so after a
    // failure it is still closed and open() can be called again.
    if (!store->isActive()) {
        Status begun = store->begin();
        if (!begun)
            return begun;
    }
    d->controls.clear();
    for (const ControlDef& def : d->form.controls)
        d->controls.append(ControlState{def, {}});
    // A typeface set before open() is dropped here, so setFontName() has to follow open().
    // Bindings are left alone and may be set earlier.
    d->fontName.clear();
    d->logoCount = 0;
    d->picturesPreparedFor.clear();
    d->paginator = std::make_unique<Paginator>(d->form, queue, *store);
    d->open = true;
    return Status::success();
}

bool ReportEngine::isOpen() const
{
    return d->open;
}

bool ReportEngine::hasControl(int control) const
{
    return d->control(control) != nullptr;
}

bool ReportEngine::setX(int control, int xMm)
{
    ControlState* c = d->control(control);
    if (c)
        c->def.xMm = xMm;
    return c;
}

bool ReportEngine::setY(int control, int yMm)
{
    ControlState* c = d->control(control);
    if (c)
        c->def.yMm = yMm;
    return c;
}

bool ReportEngine::setWidth(int control, int widthMm)
{
    ControlState* c = d->control(control);
    // A negative width counts as 0. For an image the new size also makes preparePictures() prepare
    // the file again before the next band.
    if (c)
        c->def.widthMm = qMax(0, widthMm);
    return c;
}

bool ReportEngine::setHeight(int control, int heightMm)
{
    ControlState* c = d->control(control);
    if (c)
        c->def.heightMm = qMax(0, heightMm);
    return c;
}

bool ReportEngine::setHidden(int control, bool hidden)
{
    ControlState* c = d->control(control);
    if (c)
        c->def.hidden = hidden;
    return c;
}

bool ReportEngine::setText(int control, const QString& text)
{
    ControlState* c = d->control(control);
    if (!c)
        return false;
    c->def.text = text;
    if (c->def.kind == ControlKind::Image) {
        c->picture = {}; // prepared when a page draws it
        // Forgetting the recorded size makes preparePictures() act even though the control's size
        // is unchanged.
        d->picturesPreparedFor.remove(control);
    }
    return true;
}

bool ReportEngine::setAltText(int control, const QString& alt)
{
    ControlState* c = d->control(control);
    if (c)
        c->def.alt = alt;
    return c;
}

bool ReportEngine::setAlignment(int control, TextAlign align)
{
    ControlState* c = d->control(control);
    if (c)
        c->def.align = align;
    return c;
}

// An empty result means a closed report or an unknown control, which keeps it apart from a real
// position of 0.
std::optional<int> ReportEngine::x(int control) const
{
    const ControlState* c = d->control(control);
    return c ? std::optional<int>(c->def.xMm) : std::nullopt;
}

std::optional<QString> ReportEngine::text(int control) const
{
    const ControlState* c = d->control(control);
    return c ? std::optional<QString>(c->def.text) : std::nullopt;
}

std::optional<bool> ReportEngine::isHidden(int control) const
{
    const ControlState* c = d->control(control);
    return c ? std::optional<bool>(c->def.hidden) : std::nullopt;
}

std::optional<TextAlign> ReportEngine::alignment(int control) const
{
    const ControlState* c = d->control(control);
    return c ? std::optional<TextAlign>(c->def.align) : std::nullopt;
}

// Stores the address, not the text. The number is not checked against the form and the report need
// not be open.
void ReportEngine::bindVariable(int control, const QString* field)
{
    if (field)
        d->bindings.insert(control, field);
    else
        d->bindings.remove(control);
}

void ReportEngine::bindVariable(const QString& binding, const QString* field)
{
    if (field)
        d->namedBindings.insert(binding, field);
    else
        d->namedBindings.remove(binding);
    // Goes through the form's controls, not the run's copies, so it works while the report is
    // closed. It replaces or removes what was bound to these controls by number before.
    for (const ControlDef& def : d->form.controls)
        if (def.kind == ControlKind::VariableText && def.binding == binding)
            bindVariable(def.number, field);
}

const FormDef& ReportEngine::form() const
{
    return d->form;
}

std::optional<ColumnDef> ReportEngine::column(int column) const
{
    // Columns count from 1 and the list from 0: with 9 columns, 9 reads entry 8, while 0 and 10
    // give nothing.
    if (column < 1 || column > d->form.columns.size())
        return std::nullopt;
    return d->form.columns.at(column - 1);
}

void ReportEngine::setFontName(const QString& family)
{
    d->fontName = family.trimmed();
}

QString ReportEngine::fontName() const
{
    return d->fontName.isEmpty() ? d->form.fontFamily : d->fontName;
}

void ReportEngine::setTotals(const TotalsRequest& request)
{
    if (d->open)
        d->paginator->setTotals(request);
}

QStringList ReportEngine::takeWarnings()
{
    // Warnings of closed runs come first, then those of the run in progress; the exchange empties
    // the kept list, so none is handed out twice.
    QStringList warnings = std::exchange(d->closedWarnings, {});
    if (d->paginator)
        warnings += d->paginator->takeWarnings();
    return warnings;
}

Status ReportEngine::printDetail()
{
    if (!d->open)
        return Status::failure(NotOpen);
    d->preparePictures();
    return d->paginator->printDetail(
        BandContext{d->controls, d->bindings, fontName(), &d->namedBindings});
}

Status ReportEngine::endPage()
{
    if (!d->open)
        return Status::failure(NotOpen);
    d->preparePictures();
    return d->paginator->endPage(
        BandContext{d->controls, d->bindings, fontName(), &d->namedBindings});
}

Status ReportEngine::flushPreview(PrinterPort& printer, const PrintJobRequest& request,
                                  const std::function<bool(int done, int total)>& progress)
{
    if (!d->open)
        return Status::failure(NotOpen);
    return d->paginator->flush(printer, request, progress);
}

std::optional<PrintJobResult> ReportEngine::close()
{
    if (!d->open)
        return std::nullopt;
    d->preparePictures(); // a page still being filled may be finished here
    std::optional<PrintJobResult> result = d->paginator->finishJob(
        BandContext{d->controls, d->bindings, fontName(), &d->namedBindings});
    // Collected before the paginator goes, and appended, so warnings of an earlier run that nobody
    // took stay in the list.
    d->closedWarnings += d->paginator->takeWarnings();
    {
        // The lock covers only the removal. Held during finishJob() above, it would block
        // interruptPrinting() for just as long as close() waits for the printer.
        const std::lock_guard lock(d->paginatorMutex);
        d->paginator.reset();
    }
    d->controls.clear();
    d->fontName.clear();
    d->open = false;
    return result;
}

void ReportEngine::interruptPrinting()
{
    const std::lock_guard lock(d->paginatorMutex);
    // Tests the pointer and not `open`, since the pointer is what close() resets under this mutex.
    if (d->paginator)
        d->paginator->interruptJob();
}

int ReportEngine::pagesFinished() const
{
    return d->paginator ? d->paginator->pagesFinished() : 0;
}

QList<int> ReportEngine::lostPages() const
{
    if (!d->paginator)
        return {};
    d->paginator->settleWritesForLater(true); // the next print or end of page tells why
    return d->paginator->lostPages();
}

} // namespace colvane
