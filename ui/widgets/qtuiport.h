// SPDX-License-Identifier: MIT
#pragma once
// The UI port on Qt Widgets: QMessageBox with the stop or printer icon and one OK button,
// the wait cursor, the standard print dialog as printer selection, a cancellable progress
// dialog, and the preview procedure that the application installs (REPORTPREVIEW).
#include "ui/uiport.h"

#include <functional>
#include <memory>

class QIcon;
class QProgressDialog;

namespace colvane {

class QtUiPort : public UiPort
{
public:
    QtUiPort();
    ~QtUiPort() override;

    void setPreviewProcedure(
        std::function<PreviewResult(const PageQueue&, const PreviewRequest&)> procedure);

    void message(const QString& text, const QString& caption, MessageIcon icon) override;
    void setWaitPointer(bool on) override;
    bool selectPrinter(const QString& title) override;
    PreviewResult preview(const PageQueue& queue, const PreviewRequest& request) override;
    void beginProgress(const QString& label, int total) override;
    bool stepProgress(int done) override;
    void endProgress() override;
    bool keepWaiting(const QString& label) override;
    void endWaiting() override;

private:
    std::function<PreviewResult(const PageQueue&, const PreviewRequest&)> m_preview;
    std::unique_ptr<QProgressDialog> m_progress;
    std::unique_ptr<QProgressDialog> m_waiting; // keepWaiting() when no progress is shown
    QString m_progressLabel;                    // may hold %1 (pages done) and %2 (total)
    int m_waitDepth = 0;
};

// The stock icons of the runtime, drawn by the program (printer, red cross, magnifier).
QIcon printerIcon();
QIcon cancelIcon();
QIcon zoomIcon();

} // namespace colvane
