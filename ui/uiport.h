// SPDX-License-Identifier: MIT
#pragma once
// The UI port: everything of the builder that a person sees or answers goes through here.
// The demo program installs the Qt Widgets implementation (ui/widgets); tests and
// colvane-run install ScriptedUiPort. Exactly one port is installed at a time; the
// installer keeps ownership.
#include "platform/pagequeue.h"
#include "platform/printchoices.h"

#include <QString>

namespace colvane {

enum class MessageIcon { Stop, Printer };

// How the user left the preview: with Print (and, when the preview let them choose pages,
// copies and the like, those choices for this one flush) or otherwise.
struct PreviewResult
{
    bool print = false;
    std::optional<PrintChoices> choices; // set only when the user chose them in the preview
};

// What the preview knows of the run beyond its pages: what a file saved from the preview is
// titled after, as the flush's print job is.
struct PreviewRequest
{
    QString procedureName; // the run's procedure name
};

class UiPort
{
public:
    virtual ~UiPort() = default;

    // Modal message box with one OK button; returns when the user closed it.
    virtual void message(const QString& text, const QString& caption, MessageIcon icon) = 0;
    // Wait pointer on (true) or back to normal (false).
    virtual void setWaitPointer(bool on) = 0;
    // The printer selection dialog with the given title. A confirmed choice becomes the
    // process-wide current printer (engine/printerport.h). Returns false when cancelled.
    virtual bool selectPrinter(const QString& title) = 0;
    // REPORTPREVIEW: shows the pages modally and returns how the user left. Never changes
    // the queue; the caller sets PreviewOutcome from the result.
    virtual PreviewResult preview(const PageQueue& queue, const PreviewRequest& request) = 0;

    // Progress of long work (a flush). begin/step/end are always called in that order;
    // step returns false when the user asked to cancel.
    virtual void beginProgress(const QString& label, int total) = 0;
    virtual bool stepProgress(int done) = 0;
    virtual void endProgress() = 0;

    // While the program waits for work it cannot hurry (the print scheduler), called again
    // and again: keeps the window responsive and, once the wait is long, shows `label` with
    // Cancel. False when the user asked to cancel. endWaiting() closes what it showed.
    virtual bool keepWaiting(const QString& label)
    {
        (void)label;
        return true;
    }
    virtual void endWaiting() {}

    // Something the user should know that is not a failure of the call (a file that was
    // looked for and not found): one line, not a message box. The default writes it to
    // standard error.
    virtual void warning(const QString& text);
};

// The installed port; a silent scripted port that accepts everything until one is installed.
UiPort& ui();
// Installs `port` (not owned); nullptr restores the silent default.
void installUi(UiPort* port);

} // namespace colvane
