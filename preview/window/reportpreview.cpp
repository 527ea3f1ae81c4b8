// SPDX-License-Identifier: MIT
#include "preview/window/reportpreview.h"

#include "preview/window/previewwindow.h"

#include <QApplication>
#include <QEventLoop>

namespace colvane {

PreviewResult REPORTPREVIEW(const PageQueue& queue, const PreviewRequest& request)
{
    // Without a page there is nothing to show or print: the preview does not open and the
    // outcome is "not printed". Without a widget application there is no screen to show on.
    if (queue.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    PreviewResult result;
    {
        PreviewWindow window(queue, request);
        window.setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        QObject::connect(&window, &PreviewWindow::finished, &loop, &QEventLoop::quit);
        window.showMaximized();
        if (!window.isFinished())
            loop.exec(QEventLoop::DialogExec);
        result.print = window.outcome() == 1;
        if (result.print)
            result.choices = window.printChoices();
    }
    return result;
}

} // namespace colvane
