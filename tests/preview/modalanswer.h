// SPDX-License-Identifier: MIT
#pragma once
// Answering a dialog the preview opens: the test hands over what to do with it before the
// call that opens it, and it is done once the dialog is up.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace colvane::testing {

// Runs `action` on the popup or modal widget as soon as one is up and visible (and is not
// `notThis`, the window that opens it when that is modal itself).
inline void whenModalUp(std::function<void(QWidget*)> action, QWidget* notThis = nullptr)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action), notThis] {
        QWidget* up = QApplication::activePopupWidget();
        if (!up)
            up = QApplication::activeModalWidget();
        if (!up || !up->isVisible() || up == notThis)
            return;
        timer->stop();
        timer->deleteLater();
        action(up);
    });
    timer->start();
}

} // namespace colvane::testing
