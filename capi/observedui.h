// SPDX-License-Identifier: MIT
#pragma once
// A UiPort that passes everything to the port it wraps (the Qt Widgets port, so that its
// progress and waiting windows show as well) and reports each act as the same event the
// scripted port records (message, printer-selection, preview, progress), after the person
// answered. A confirmed printer selection has
// replaced the current printer; `printerChosen` is called then, so that the library can
// keep reporting that printer's jobs.
#include "ui/uiport.h"

#include <QJsonObject>
#include <functional>

namespace colvane {

class ObservedUiPort : public UiPort
{
public:
    ObservedUiPort(UiPort& inner, std::function<void(const QJsonObject&)> sink,
                   std::function<void()> printerChosen);

    void message(const QString& text, const QString& caption, MessageIcon icon) override;
    void setWaitPointer(bool on) override;
    bool selectPrinter(const QString& title) override;
    PreviewResult preview(const PageQueue& queue, const PreviewRequest& request) override;
    void beginProgress(const QString& label, int total) override;
    bool stepProgress(int done) override;
    void endProgress() override;
    bool keepWaiting(const QString& label) override;
    void endWaiting() override;
    void warning(const QString& text) override;

private:
    UiPort& m_inner;
    std::function<void(const QJsonObject&)> m_sink;
    std::function<void()> m_printerChosen;
    QString m_progressLabel;
    int m_progressTotal = 0;
};

} // namespace colvane
