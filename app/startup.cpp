// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include "app/mykovo.h"
#include "app/programwide.h"
#include "app/quillicon.h"

#include <QApplication>
#include <colvane/Colvane>
#include <cstdio>

namespace colvane {

ProgramStartup::ProgramStartup()
{
    QApplication::setApplicationName(QStringLiteral("colvane"));
    QApplication::setWindowIcon(quillIcon());

    // Modules, in their order. The print preview and the invoice browse need nothing
    // before their first window opens: their controls are Qt widgets.
    initialiseMainModule();
    if (colvane_init(COLVANE_WINDOWS) != COLVANE_OK) {
        m_failure = QString::fromUtf8(colvane_last_error());
        return;
    }
    setNotifyProcedure(&REPORTNOTIFY);

    // Main code, up to MYKOVO.
    setIniFile(QStringLiteral(".\\Kovo.Ini"));
}

ProgramStartup::~ProgramStartup()
{
    if (m_failure.isEmpty())
        colvane_shutdown();
}

int runProgram(int argc, char** argv)
{
    QApplication application(argc, argv); // the program has no options of its own
    const ProgramStartup startup;
    if (!startup.failure().isEmpty()) {
        std::fprintf(stderr, "colvane: %s\n", qPrintable(startup.failure()));
        return 1;
    }
    MYKOVO();
    return 0;
}

} // namespace colvane
