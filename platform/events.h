// SPDX-License-Identifier: MIT
#pragma once
// The public events: what a person would have seen or answered, as the C API's event
// callback and colvane-run deliver them (one JSON object each, "event" naming the kind).
// Each kind is built here and nowhere else, so that the scripted port, the observed Qt port,
// the library and the printers cannot write one differently; "print-job" is built by
// capi/recordingprinter.cpp (`printJobEvent`) from a job's result. docs/events.md describes
// every kind and member; tests/tools/tst_events.cpp checks what colvane-run writes against it.
#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace colvane::events {

// A message box: caption "PRINT" or "Print Error"; `stop`: the stop icon, else the printer.
QJsonObject message(const QString& text, const QString& caption, bool stop);
QJsonObject printerSelection(const QString& title, bool accepted);
QJsonObject preview(int pages, bool print);
// One step of a long flush; `label` may hold %1 (done) and %2 (total).
QJsonObject progress(const QString& label, int done, int total, bool cancelled);
// The notification procedure's call at ".Close".
QJsonObject notify(const QString& procedure, const QString& report, const QString& outcome);
// One match of the find text; `boxMm` in form millimetres from the sheet's top-left corner.
QJsonObject find(int page, const QRectF& boxMm, const QString& text);
QJsonObject findCount(const QString& findText, int matches, int unreadablePages);
// Something the caller should know that no message box shows (a replaced font, a platform
// warning).
QJsonObject warning(const QString& text);
// The wait pointer on or off; recorded by the scripted port only when asked (tests).
QJsonObject waitPointer(bool on);

// The members in the order an event line writes them, after "event"; others follow
// alphabetically.
const QStringList& memberOrder();

} // namespace colvane::events
