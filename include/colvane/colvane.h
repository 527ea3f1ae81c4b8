/* SPDX-License-Identifier: MIT */
/* Colvane, the report builder, as a C library (C99; no Qt header needed).
 *
 * A program drives a report with one call per method, exactly as a Qt program calls
 * colvane::Colvane: ".Open", ".Ini", ".XPos", ".Head", ".Var", ".Fld", ".Print",
 * ".Preview", ".Flush", ".Close". Texts are UTF-8; a NULL parameter is an omitted one,
 * "" an empty text.
 *
 *     colvane_init(COLVANE_HEADLESS);
 *     colvane_set_pdf_file("sales.pdf");
 *     colvane_set_answers(COLVANE_ACCEPT, COLVANE_PRINT);
 *     colvane_call(".Open", "Sales", "0");
 *     colvane_call(".XPos", "1", "1");
 *     colvane_call(".Fld", "Field - 1", "1");
 *     colvane_call(".Print", NULL, NULL);
 *     colvane_call(".Flush", NULL, NULL);
 *     if (colvane_call(".Close", NULL, NULL) != COLVANE_OK)
 *         fprintf(stderr, "%s\n", colvane_last_error());
 *     colvane_shutdown();
 *
 * Threads: every function except colvane_version must be called from the thread that
 * called colvane_init (for a program with a Qt application object: its main thread).
 * A call from another thread does nothing, touches no state of the library and returns
 * COLVANE_WRONG_THREAD (with its reason in that thread's colvane_last_error()).
 *
 * Texts end at their first NUL byte: no text can hold U+0000.
 *
 * Events: everything a person would have seen or answered (message boxes, the printer
 * selection, the preview, print jobs, the notification at ".Close", progress of a flush)
 * is delivered, in order and while the call that caused it runs, to the event callback
 * as one compact JSON object whose "event" member names it: "message", "printer-selection",
 * "preview", "print-job", "notify", "progress". The text is valid only during the callback.
 * The callback must not call back into the library.
 */
#ifndef COLVANE_COLVANE_H
#define COLVANE_COLVANE_H

/* The version of these headers; colvane_version() gives the library's. */
#define COLVANE_VERSION_MAJOR 0
#define COLVANE_VERSION_MINOR 1
#define COLVANE_VERSION_PATCH 0

#if defined(__GNUC__) || defined(__clang__)
#define COLVANE_EXPORT __attribute__((visibility("default")))
#else
#define COLVANE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a function returns. colvane_last_error() gives the reason of the last failure. */
enum colvane_status {
    COLVANE_OK = 0,
    COLVANE_PRINT_FAILED = 1,    /* a print job of this call failed or was refused */
    COLVANE_BAD_ARGUMENT = 2,    /* a parameter was unusable; nothing was changed */
    COLVANE_NOT_INITIALISED = 3, /* colvane_init was not called, or it failed */
    COLVANE_WRONG_THREAD = 4,    /* called from a thread other than colvane_init's */
    COLVANE_UNAVAILABLE = 5,     /* the mode cannot be had in this process (see colvane_init) */
    COLVANE_STOPPED = 6          /* the call showed a stop message, or found no open report */
};

/* How the library meets the user. */
enum colvane_mode {
    /* No display: questions are answered as colvane_set_answers says, and what would be
     * shown goes to the event callback only. Needs no display server. */
    COLVANE_HEADLESS = 0,
    /* Real message boxes, the printer dialog and the preview window (needs a display);
     * the events are still delivered to the callback. */
    COLVANE_WINDOWS = 1
};

/* Answers for colvane_set_answers, one enum per question. */
enum colvane_printer_answer {
    COLVANE_ACCEPT = 1, /* take the current printer */
    COLVANE_CANCEL = 0  /* cancel (the run is abandoned) */
};
enum colvane_preview_answer {
    COLVANE_PRINT = 1, /* Print */
    COLVANE_EXIT = 0   /* Exit */
};

typedef void (*colvane_event_callback)(const char* event_json, void* user_data);

/* Starts the library. Creates the Qt application object when the process has none (a
 * QGuiApplication on Qt's offscreen platform for COLVANE_HEADLESS unless QT_QPA_PLATFORM
 * is set, a QApplication for COLVANE_WINDOWS) and never a second one. COLVANE_WINDOWS
 * in a process whose application object is not a QApplication, without a display, or
 * without the library's window module (colvane/libcolvane-windows.so beside it) gives
 * COLVANE_UNAVAILABLE. A second colvane_init without colvane_shutdown returns
 * COLVANE_OK when the mode is the same and COLVANE_BAD_ARGUMENT otherwise. */
COLVANE_EXPORT int colvane_init(int mode);

/* One builder call. The builder reports its own problems as "message" events (or message
 * boxes); the status says whether a print job of this call failed or was refused
 * (COLVANE_PRINT_FAILED), else whether the call showed a stop message or found no open
 * report to act on (COLVANE_STOPPED); colvane_last_error() holds the reason (the stop
 * message's text). A NULL method gives COLVANE_BAD_ARGUMENT. */
COLVANE_EXPORT int colvane_call(const char* method, const char* param2, const char* param3);

/* The callback for every later event; NULL stops the delivery. */
COLVANE_EXPORT int colvane_set_event_callback(colvane_event_callback callback, void* user_data);

/* Headless answers for every later printer selection (enum colvane_printer_answer) and
 * preview (enum colvane_preview_answer); by default accept and exit. */
COLVANE_EXPORT int colvane_set_answers(int printer_selection, int preview);

/* The current printer: the CUPS destination `name`, or with NULL the system's default
 * destination (a PDF file named after the report in the working folder when there is
 * none). The destination is looked up when the first job starts. */
COLVANE_EXPORT int colvane_set_printer(const char* name);

/* The current printer: the PDF file `path` (relative to the working folder). */
COLVANE_EXPORT int colvane_set_pdf_file(const char* path);

/* A setting of later runs, by name:
 *   "pages"  a folder of the caller's own that nobody else can write (made when missing):
 *            page files go there and are kept ("" = private and removed);
 *   "now"    "YYYY-MM-DD HH:MM:SS": the local date and time the builder reads ("" = clock);
 *   "copies" "1" to "9999" copies of every job;
 *   "page-range" the pages every job prints, as "1-3, 7" ("" = all);
 *   "sides"  "one", "two-long" or "two-short";
 *   "find"   a text that every headless preview finds on its pages first: a "find" event
 *            per match (page, box in form millimetres), then "find-count" ("" = none);
 *   "find-match" how "find" matches: "any" (letter case ignored), "case", "words" (whole
 *            words only) or "case-words".
 * "copies", "page-range" and "sides" are the choices a printer selection confirms: they stay
 * with the current printer and every printer set after them; a CUPS destination's own
 * options hold for the rest.
 * An unknown name or an unusable value gives COLVANE_BAD_ARGUMENT. */
COLVANE_EXPORT int colvane_set_option(const char* name, const char* value);

typedef void (*colvane_log_callback)(const char* text, void* user_data);

/* The callback for Qt's warnings (UTF-8, one message a call, valid only during the call)
 * while the library is started; NULL for the default. It may be called from any thread and
 * must not call back into the library. By default the library writes nothing to the
 * process's standard error: Qt's warnings are dropped when the library made the Qt
 * application object, and go to the program's own message handler when the program made it.
 * Qt's notes that a face has no tables for a script ("OpenType support missing for ...", one
 * for each face Qt tries) are never passed on: the "warning" event names the characters that
 * no installed face has, once a run.
 * Any thread; may be set before colvane_init. */
COLVANE_EXPORT int colvane_set_log_callback(colvane_log_callback callback, void* user_data);

/* The reason of the last failure of the calling thread, in UTF-8; "" when there was none.
 * Every status but COLVANE_OK has one. Valid until the thread's next call into the library. */
COLVANE_EXPORT const char* colvane_last_error(void);

/* Ends the library: closes a run left open (a job it completes is still printed and
 * reported), removes the private page files and detaches from the Qt application object
 * (one that colvane_init created stays until the process ends, so that a later
 * colvane_init finds it). Returns COLVANE_PRINT_FAILED when that last job failed.
 * colvane_init may be called again afterwards. */
COLVANE_EXPORT int colvane_shutdown(void);

/* The library's version, e.g. "0.1.0". Any thread. */
COLVANE_EXPORT const char* colvane_version(void);

/* The built-in report form as JSON (docs/report-form.md), the start of a form of one's own;
 * the option "form" names such a file. Any thread. */
COLVANE_EXPORT const char* colvane_builtin_form(void);

#ifdef __cplusplus
}
#endif

#endif /* COLVANE_COLVANE_H */
