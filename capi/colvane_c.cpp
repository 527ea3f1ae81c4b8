// SPDX-License-Identifier: MIT
// The C API (colvane/colvane.h): one library session at a time, owned by the thread that
// started it. The session installs the UI port (scripted or Qt Widgets, both reporting to
// the event stream), the notification procedure and the current printer, wrapped so that
// every print job's result becomes a "print-job" event.
#include "capi/eventstream.h"
#include "capi/findingui.h"
#include "capi/logrouting.h"
#include "capi/observedui.h"
#include "capi/recordingprinter.h"
#include "engine/pagestore.h"
#include "engine/reportform.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/options.h"
#include "preview/window/reportpreview.h"
#include "printing/printers.h"
#include "report/colvane.h"
#include "ui/scriptedui.h"
#include "ui/uiport.h"
#include "ui/widgets/qtuiport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <colvane/colvane.h>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>

using namespace colvane;

namespace {

// The texts of recent calls of up to 15 bytes, by their bytes: a script repeats its method
// names and column numbers, which then take no conversion and no allocation. A text is
// found only in its slot, and a new one replaces what was there.
class RecentTexts
{
public:
    QString get(const char* p)
    {
        const size_t n = strnlen(p, MaxBytes);
        if (n == 0 || n == MaxBytes)
            return QString::fromUtf8(p); // empty, or too long to keep
        Entry& e = m_entries[(n * 31 + quint8(p[0]) + quint8(p[n - 1]) * 7) % Slots];
        if (e.size != n || std::memcmp(e.bytes, p, n) != 0) {
            e.size = n;
            std::memcpy(e.bytes, p, n);
            e.text = QString::fromUtf8(p, qsizetype(n));
        }
        return e.text;
    }

private:
    static constexpr size_t MaxBytes = 16;
    static constexpr size_t Slots = 64;
    struct Entry
    {
        size_t size = 0; // 0: empty slot
        char bytes[MaxBytes];
        QString text;
    };
    Entry m_entries[Slots];
};

struct Session
{
    int mode = COLVANE_HEADLESS;
    RecentTexts texts;
    EventStream events;
    FindingUiPort scripted;
    std::unique_ptr<QtUiPort> qtPort;
    std::unique_ptr<ObservedUiPort> observed;
    bool strict = false; // the option "strict": a stop message fails the run
};

// The session belongs to the thread in g_owner (none: no session); only that thread reads or
// writes g_session. Another thread reads g_owner alone and writes only its own error text.
std::unique_ptr<Session> g_session;
std::atomic<std::thread::id> g_owner{};
// The reason of the calling thread's last failure. Plain bytes, so that the thread-local
// storage needs no destructor: one would keep the library loaded after dlclose() until every
// thread that ever failed a call had ended. A longer reason is cut at a character's start.
class ErrorText
{
public:
    void clear() { m_text[0] = '\0'; }
    void set(const QByteArray& utf8)
    {
        qsizetype size = std::min<qsizetype>(utf8.size(), Capacity - 1);
        while (size > 0 && size < utf8.size() && (uchar(utf8.at(size)) & 0xC0) == 0x80)
            --size; // not inside a character
        std::memcpy(m_text, utf8.constData(), size_t(size));
        m_text[size] = '\0';
    }
    const char* text() const { return m_text; }

private:
    static constexpr qsizetype Capacity = 8192;
    char m_text[Capacity]; // zero-initialised: thread storage starts empty
};
thread_local ErrorText g_lastError;

int fail(int status, const QString& why)
{
    g_lastError.set(why.toUtf8());
    return status;
}

int wrongThread(const char* function)
{
    return fail(COLVANE_WRONG_THREAD,
                QStringLiteral("%1 was called from a thread other than the one that called "
                               "colvane_init; it did nothing.")
                    .arg(QLatin1String(function)));
}

// Whether `function` may use the session from this thread, or the status to return.
int checkSession(const char* function)
{
    const std::thread::id owner = g_owner.load();
    if (owner == std::thread::id())
        return fail(COLVANE_NOT_INITIALISED, QStringLiteral("colvane_init was not called."));
    if (owner != std::this_thread::get_id())
        return wrongThread(function);
    g_lastError.clear();
    return COLVANE_OK;
}

void deliver(const QJsonObject& event)
{
    if (g_session)
        g_session->events.deliver(event);
}

// `makePrinter` wrapped so that its jobs are reported.
// The choices confirmed so far (a printer selection's, or the options "copies", "page-range"
// and "sides") stay with it.
void installPrinter(std::function<std::shared_ptr<PrinterPort>()> makePrinter)
{
    setCurrentPrinter(std::make_shared<RecordingPrinter>(std::move(makePrinter), &deliver),
                      confirmedChoices());
}

// Confirms `choices` with the current printer, as a printer selection would.
int confirmChoices(const PrintChoices& choices)
{
    setCurrentPrinter(currentPrinterShared(), choices);
    return COLVANE_OK;
}

void installDefaultPrinter()
{
    installDefaultPrinterFactory();
    installPrinter([] { return makeDefaultPrinter(); });
}

// Creates the application object the mode needs, or says why there can be none.
int ensureApplication(int mode)
{
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing) {
        if (existing->thread() != QThread::currentThread())
            return fail(COLVANE_WRONG_THREAD,
                        QStringLiteral("colvane_init must be called from the thread of the "
                                       "program's Qt application object."));
        if (mode == COLVANE_WINDOWS && !qobject_cast<QApplication*>(existing))
            return fail(COLVANE_UNAVAILABLE,
                        QStringLiteral("COLVANE_WINDOWS needs a QApplication; this program's "
                                       "application object is a %1.")
                            .arg(QLatin1String(existing->metaObject()->className())));
        if (mode == COLVANE_HEADLESS && !qobject_cast<QGuiApplication*>(existing))
            return fail(COLVANE_UNAVAILABLE,
                        QStringLiteral("Colvane needs a QGuiApplication (it draws pages with "
                                       "fonts); this program's application object is a %1.")
                            .arg(QLatin1String(existing->metaObject()->className())));
        return COLVANE_OK;
    }

    // Made once and kept until the process ends, so that a later session finds it.
    static int argc = 1;
    static char name[] = "colvane";
    static char* argv[] = {name, nullptr};
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (mode == COLVANE_HEADLESS) {
        if (!platformChosen)
            qputenv("QT_QPA_PLATFORM", "offscreen"); // fonts, but no display
        new QGuiApplication(argc, argv);
    } else {
        if (!platformChosen && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return fail(COLVANE_UNAVAILABLE,
                        QStringLiteral("COLVANE_WINDOWS needs a display, and neither DISPLAY "
                                       "nor WAYLAND_DISPLAY is set."));
        new QApplication(argc, argv);
    }
    return COLVANE_OK;
}

std::optional<QString> text(const char* p)
{
    if (!p)
        return std::nullopt;
    return g_session->texts.get(p);
}

// After a call: the status of the print jobs it ran.
int printStatus()
{
    QString reason;
    if (g_session->events.takePrintFailure(&reason))
        return fail(COLVANE_PRINT_FAILED, reason);
    return COLVANE_OK;
}

// The library as its options reach it (options::Target): the print choices and the
// documents' options a row's setter changes are read on first use and put back by commit().
class SessionLibrary final : public options::Target
{
public:
    QString keepPages(const QString& folder) override
    {
        if (folder.isEmpty()) {
            setKeptPagesFolder({});
            return {};
        }
        if (!QDir().mkpath(folder))
            return QStringLiteral("The page folder %1 cannot be created.").arg(folder);
        const QString absolute = QFileInfo(folder).absoluteFilePath();
        if (const Status own = PageStore::checkKeptFolder(absolute); !own)
            return own.message;
        setKeptPagesFolder(absolute);
        return {};
    }
    void setNow(const QDateTime& now) override { setFixedNow(now); }
    PrintChoices& printChoices() override
    {
        if (!m_choices)
            m_choices = confirmedChoices();
        return *m_choices;
    }
    QString setPageRange(const QString& text) override
    {
        const Result<PageRange> range = PageRange::parse(text);
        if (!range)
            return QStringLiteral("\"page-range\": %1").arg(range.error());
        printChoices().pages = range.value();
        return {};
    }
    void setFindText(const QString& text) override
    {
        FindOptions find = g_session->scripted.findOptions();
        find.text = text;
        g_session->scripted.setFindOptions(find);
    }
    void setFindMatch(bool matchCase, bool wholeWords) override
    {
        FindOptions find = g_session->scripted.findOptions();
        find.matchCase = matchCase;
        find.wholeWords = wholeWords;
        g_session->scripted.setFindOptions(find);
    }
    QString useForm(const QString& file) override
    {
        const Status chosen = setReportFormFile(file);
        return chosen ? QString() : chosen.message;
    }
    void setStrict(bool strict) override { g_session->strict = strict; }
    DocumentOptions& document() override
    {
        if (!m_document)
            m_document = documentOptions();
        return *m_document;
    }

    // Puts back what the setter changed.
    int commit()
    {
        if (m_document)
            setDocumentOptions(*m_document);
        return m_choices ? confirmChoices(*m_choices) : COLVANE_OK;
    }

private:
    std::optional<PrintChoices> m_choices;
    std::optional<DocumentOptions> m_document;
};

// What the library option of row `option` does with `text`, a value the row accepts (empty:
// the default again, for the options whose empty value resets).
int applyOption(const options::Option& option, const QString& text)
{
    SessionLibrary library;
    if (const QString why = option.set(library, text); !why.isEmpty())
        return fail(COLVANE_BAD_ARGUMENT, why);
    return library.commit();
}

// After a builder call: a failed print job, else the first stop message it showed, else
// whether it found no open report to act on (`phaseBefore`: the run's phase as it began).
int callStatus(const QString& method, RunPhase phaseBefore)
{
    QString stop;
    const bool stopped = g_session->events.takeStop(&stop);
    if (const int status = printStatus(); status != COLVANE_OK)
        return status;
    if (stopped)
        return fail(COLVANE_STOPPED, stop);
    if (phaseBefore == RunPhase::Idle && needsOpenRun(method))
        return fail(COLVANE_STOPPED,
                    QStringLiteral("\"%1\" did nothing: no report is open (\".Open\" starts one).")
                        .arg(method));
    return COLVANE_OK;
}

} // namespace

extern "C" {

namespace {
// `claimed` is set once this call has made its thread the owner of a new session.
int startSession(int mode, bool* claimed);

// What a call that ran out of memory leaves: its status and the reason.
int outOfMemory(const char* function)
{
    return fail(COLVANE_UNAVAILABLE,
                QStringLiteral("%1: there is not enough memory.").arg(QLatin1String(function)));
}
} // namespace

// No exception leaves the library: memory that runs out while the session starts (the report
// form is loaded then) fails colvane_init with COLVANE_UNAVAILABLE, and nothing of the
// session stays.
int colvane_init(int mode)
{
    bool claimed = false;
    try {
        return startSession(mode, &claimed);
    } catch (const std::bad_alloc&) {
        if (claimed) {
            if (g_session) {
                try {
                    stopReportBuilder();
                } catch (const std::bad_alloc&) {
                }
                g_session.reset();
            }
            stopLogRouting();
            g_owner.store(std::thread::id());
        }
        return outOfMemory("colvane_init");
    }
}

} // extern "C"

namespace {
int startSession(int mode, bool* claimed)
{
    g_lastError.clear();
    if (mode != COLVANE_HEADLESS && mode != COLVANE_WINDOWS)
        return fail(COLVANE_BAD_ARGUMENT,
                    QStringLiteral("colvane_init takes COLVANE_HEADLESS or COLVANE_WINDOWS."));
    // This thread claims the library, unless another one holds it.
    std::thread::id owner{};
    if (!g_owner.compare_exchange_strong(owner, std::this_thread::get_id()) &&
        owner != std::this_thread::get_id())
        return wrongThread("colvane_init");
    if (g_session) {
        if (g_session->mode != mode)
            return fail(COLVANE_BAD_ARGUMENT,
                        QStringLiteral("The library is already started in the other mode; "
                                       "call colvane_shutdown first."));
        return COLVANE_OK;
    }
    *claimed = true;
    startLogRouting(QCoreApplication::instance() != nullptr);
    if (const int status = ensureApplication(mode); status != COLVANE_OK) {
        stopLogRouting();
        g_owner.store(std::thread::id());
        return status;
    }

    auto session = std::make_unique<Session>();
    session->mode = mode;
    g_session = std::move(session);

    Session& s = *g_session;
    UiPort* ui = &s.scripted;
    if (mode == COLVANE_HEADLESS) {
        s.scripted.setKeepEvents(false);
        s.scripted.setEventSink(&deliver);
    } else {
        s.qtPort = std::make_unique<QtUiPort>();
        s.qtPort->setPreviewProcedure(&REPORTPREVIEW);
        s.observed = std::make_unique<ObservedUiPort>(*s.qtPort, &deliver, [] {
            // The selection made the chosen printer current: report its jobs too.
            const std::shared_ptr<PrinterPort> chosen = currentPrinterShared();
            if (!std::dynamic_pointer_cast<RecordingPrinter>(chosen))
                installPrinter([chosen] { return chosen; });
        });
        ui = s.observed.get();
    }
    startReportBuilder(ui,
                       [](const QString& procedure, const QString& report, const QString& outcome) {
                           deliver(events::notify(procedure, report, outcome));
                       });
    installDefaultPrinter();
    return COLVANE_OK;
}
} // namespace

extern "C" {

int colvane_call(const char* method, const char* param2, const char* param3)
{
    if (const int status = checkSession("colvane_call"); status != COLVANE_OK)
        return status;
    if (!method)
        return fail(COLVANE_BAD_ARGUMENT,
                    QStringLiteral("colvane_call needs a method; NULL is none."));
    const RunPhase before = runPhase();
    g_session->events.takeStop(nullptr); // only this call's stop messages count
    try {
        const QString methodText = g_session->texts.get(method);
        Colvane(methodText, text(param2), text(param3));
        return callStatus(methodText, before);
    } catch (const std::bad_alloc&) {
        return outOfMemory("colvane_call");
    }
}

int colvane_set_event_callback(colvane_event_callback callback, void* user_data)
{
    if (const int status = checkSession("colvane_set_event_callback"); status != COLVANE_OK)
        return status;
    g_session->events.setCallback(callback, user_data);
    return COLVANE_OK;
}

int colvane_set_answers(int printer_selection, int preview)
{
    if (const int status = checkSession("colvane_set_answers"); status != COLVANE_OK)
        return status;
    g_session->scripted.setPrinterSelectionAnswer(printer_selection != COLVANE_CANCEL);
    g_session->scripted.setPreviewAnswer(preview == COLVANE_EXIT
                                             ? ScriptedUiPort::PreviewAnswer::Exit
                                             : ScriptedUiPort::PreviewAnswer::Print);
    return COLVANE_OK;
}

int colvane_set_printer(const char* name)
{
    if (const int status = checkSession("colvane_set_printer"); status != COLVANE_OK)
        return status;
    if (!name) {
        installDefaultPrinter();
        return COLVANE_OK;
    }
    const QString destination = QString::fromUtf8(name);
    if (destination.trimmed().isEmpty())
        return fail(COLVANE_BAD_ARGUMENT,
                    QStringLiteral("colvane_set_printer needs the name of a CUPS destination."));
    installPrinter([destination] { return makeCupsPrinter(destination); });
    return COLVANE_OK;
}

int colvane_set_pdf_file(const char* path)
{
    if (const int status = checkSession("colvane_set_pdf_file"); status != COLVANE_OK)
        return status;
    if (!path || !*path)
        return fail(COLVANE_BAD_ARGUMENT,
                    QStringLiteral("colvane_set_pdf_file needs a file name."));
    const QString absolute = QFileInfo(QString::fromUtf8(path)).absoluteFilePath();
    installPrinter([absolute] { return makePdfFilePrinter(absolute); });
    return COLVANE_OK;
}

int colvane_set_option(const char* name, const char* value)
{
    if (const int status = checkSession("colvane_set_option"); status != COLVANE_OK)
        return status;
    const QString option = name ? QString::fromUtf8(name) : QString();
    const QString text = value ? QString::fromUtf8(value) : QString();
    const options::Option* row = options::find(option);
    if (!row || !(row->where & options::Library))
        return fail(COLVANE_BAD_ARGUMENT, QStringLiteral("Unknown option \"%1\".").arg(option));
    if (!(text.isEmpty() && row->emptyResets))
        if (const QString why =
                options::refusal(*row, text, QLatin1Char('"') + option + QLatin1Char('"'), false);
            !why.isEmpty())
            return fail(COLVANE_BAD_ARGUMENT, why + QLatin1Char('.'));
    return applyOption(*row, text);
}

const char* colvane_last_error(void)
{
    return g_lastError.text();
}

int colvane_shutdown(void)
{
    if (const int status = checkSession("colvane_shutdown"); status != COLVANE_OK) {
        if (status == COLVANE_NOT_INITIALISED)
            g_lastError.clear();
        return status == COLVANE_NOT_INITIALISED ? COLVANE_OK : status;
    }
    // A run the caller left open is closed; a job it completes is still reported.
    stopReportBuilder();
    const int status = printStatus();
    const QByteArray error(g_lastError.text());
    setCurrentPrinter(nullptr);
    setFixedNow({});
    setKeptPagesFolder({});
    joinSchedulerCalls(); // no thread of the library outlives it
    g_session.reset();
    g_owner.store(std::thread::id());
    stopLogRouting();
    g_lastError.set(error);
    return status;
}

const char* colvane_version(void)
{
    return COLVANE_VERSION;
}

const char* colvane_builtin_form(void)
{
    static const QByteArray text = builtInReportFormText();
    return text.constData();
}

} // extern "C"
