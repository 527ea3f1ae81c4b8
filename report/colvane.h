#pragma once
// The report builder's single entry: a caller drives a report run by calling Colvane once
// per method (".Open", ".Ini", ".XPos", ".Head", ".Var", ".Fld", ".Print", ".Preview",
// ".Flush", ".Close"). An omitted parameter (std::nullopt) is distinct from an empty text.
// Problems are shown to the user through the UI port; nothing is returned.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace colvane {

void Colvane(const QString& Method, const std::optional<QString>& Param2 = std::nullopt,
             const std::optional<QString>& Param3 = std::nullopt);

// The notification procedure called at every ".Close" with the procedure name, "Report" and
// the outcome text. The demo program installs REPORTNOTIFY; colvane-run records an event.
using NotifyProcedure = std::function<void(const QString&, const QString&, const QString&)>;
void setNotifyProcedure(NotifyProcedure procedure);

// Start-up of the builder module: creates the report form instance (unopened) and sweeps
// page folders left by processes that died. Safe to call more than once.
void initialiseReportBuilder();
// Page files of later runs go to `dir` and are kept (colvane-run --pages); empty = private.
void setKeptPagesFolder(const QString& dir);
// Ends the builder: closes an open run and removes its page files (program end).
void shutdownReportBuilder();

} // namespace colvane

// Thin C entry: a null pointer is an omitted parameter.
extern "C" void colvane_call(const char* method, const char* param2, const char* param3);
