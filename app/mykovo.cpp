// SPDX-License-Identifier: MIT
#include "app/mykovo.h"

#include "app/browsewindow.h"
#include "app/demoruns.h"
#include "ui/windowform.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

namespace colvane {

MyKovo::MyKovo()
{
    // The procedure name of "Print 1" and the section of SeedIni: the window's title.
    m_demo =
        std::make_unique<Demo>([this] { return m_window ? m_window->windowTitle() : QString(); });
    const Result<WindowForm> form = loadWindowForm(QStringLiteral(":/forms/browse.json"));
    if (!form) {
        // A stop message, in the box the builder shows its own in.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Kovo"), form.error(),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    m_window = std::make_unique<BrowseWindow>(form.value(), *m_demo);
    m_window->openAndFill();
}

MyKovo::~MyKovo()
{
    m_window.reset(); // the window goes before the queue it shows
    m_demo.reset();
}

void MyKovo::run()
{
    if (!m_window || !m_window->isVisible())
        return;
    QEventLoop loop;
    QObject::connect(m_window.get(), &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

void MYKOVO()
{
    MyKovo mykovo;
    mykovo.run();
}

} // namespace colvane
