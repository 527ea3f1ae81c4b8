// SPDX-License-Identifier: MIT
#pragma once
// The builder's own texts and its one way of telling the user: a modal message box with
// one OK button through the UI port. Texts are used exactly as the system defines them.
#include "ui/uiport.h"

#include <QString>

namespace colvane::messages {

using namespace Qt::StringLiterals;

inline const auto PrintCaption = u"PRINT"_s;
inline const auto PrintErrorCaption = u"Print Error"_s;

inline const auto UnknownMethod = u"Unknow method:"_s;
inline const auto NoProcedureName = u".OPEN. No Procedurename was specified."_s;
inline const auto NoIniFile = u".INI. No File was specified."_s;
inline const auto UnknownVariable = u"Unknow Var Value:"_s;
inline const auto NoReportProperties = u"No report properties was found under "_s;

inline const auto PrinterSelectionTitle = u"Select Printer - you can abort while previewing"_s;
inline const auto PrintedOn = u"Report printed on:"_s;
inline const auto NotPrintedOn = u"Report not printed on:"_s;
inline const auto QueuedOn = u"Report queued on:"_s;
inline const auto QueuedExplanation = u"the printer is stopped; the job waits in its queue"_s;
inline const auto FormNotLoaded = u"The report form could not be loaded: "_s;
inline const auto ReportNotOpened = u"The report could not be opened: "_s;
inline const auto PagesNotStored = u"The report pages could not be stored: "_s;
inline const auto FlushProgress = u"Printing page %1 of %2"_s;
inline const auto WaitingForPrinter = u"Waiting for the printer "_s;

inline const auto NoFaceFor =
    u"No installed font has these characters; each prints as a replacement mark: "_s;
inline const auto AndMore = u" and %1 more"_s;

inline const auto NotifyKind = u"Report"_s;
inline const auto NotifyPrinted = u"Printed:"_s;
inline const auto NotifyCancelled = u"Cancel from Preview"_s;

// "Report not printed on:<device>: <reason>", the stop message of a job that failed.
inline QString notPrintedOn(const QString& device, const QString& reason)
{
    return NotPrintedOn + device + QStringLiteral(": ") + reason;
}

// A stop message box, caption "PRINT" unless given.
inline void showStop(const QString& text, const QString& caption = PrintCaption)
{
    ui().message(text, caption, MessageIcon::Stop);
}

} // namespace colvane::messages
