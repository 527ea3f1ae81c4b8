// SPDX-License-Identifier: MIT
#pragma once
// The builder's own texts and its one way of telling the user: a modal message box with
// one OK button through the UI port. Texts are used exactly as the system defines them.
#include "ui/uiport.h"

#include <QString>

namespace colvane::messages {

inline const QString PrintCaption = QStringLiteral("PRINT");
inline const QString PrintErrorCaption = QStringLiteral("Print Error");

inline const QString UnknownMethod = QStringLiteral("Unknow method:");
inline const QString NoProcedureName = QStringLiteral(".OPEN. No Procedurename was specified.");
inline const QString NoIniFile = QStringLiteral(".INI. No File was specified.");
inline const QString UnknownVariable = QStringLiteral("Unknow Var Value:");
inline const QString NoReportProperties = QStringLiteral("No report properties was found under ");

inline const QString PrinterSelectionTitle =
    QStringLiteral("Select Printer - you can abort while previewing");
inline const QString PrintedOn = QStringLiteral("Report printed on:");
inline const QString NotPrintedOn = QStringLiteral("Report not printed on:");
inline const QString QueuedOn = QStringLiteral("Report queued on:");
inline const QString QueuedExplanation =
    QStringLiteral("the printer is stopped; the job waits in its queue");
inline const QString FormNotLoaded = QStringLiteral("The report form could not be loaded: ");
inline const QString ReportNotOpened = QStringLiteral("The report could not be opened: ");
inline const QString PagesNotStored = QStringLiteral("The report pages could not be stored: ");
inline const QString FlushProgress = QStringLiteral("Printing page %1 of %2");
inline const QString WaitingForPrinter = QStringLiteral("Waiting for the printer ");

inline const QString NoFaceFor =
    QStringLiteral("No installed font has these characters; each prints as a replacement mark: ");
inline const QString AndMore = QStringLiteral(" and %1 more");

inline const QString NotifyKind = QStringLiteral("Report");
inline const QString NotifyPrinted = QStringLiteral("Printed:");
inline const QString NotifyCancelled = QStringLiteral("Cancel from Preview");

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
