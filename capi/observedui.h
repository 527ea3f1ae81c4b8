// SPDX-License-Identifier: MIT
#pragma once
// A UiPort that passes everything to the port it wraps (the Qt Widgets port, so that its
// progress and waiting windows show as well) and reports each act as the same event the
// scripted port records (message, printer-selection, preview, progress), after the person
// answered: a scripted port answering from the wrapped one, keeping no events. A confirmed
// printer selection has replaced the current printer; `printerChosen` is called then, so
// that the library can keep reporting that printer's jobs.
#include "ui/scriptedui.h"

#include <QJsonObject>
#include <functional>

namespace colvane {

class ObservedUiPort : public ScriptedUiPort
{
public:
    ObservedUiPort(UiPort& inner, std::function<void(const QJsonObject&)> sink,
                   std::function<void()> printerChosen);

    bool selectPrinter(const QString& title) override;

private:
    std::function<void()> m_printerChosen;
};

} // namespace colvane
