// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include "app/mykovo.h"
#include "app/programwide.h"
#include "app/quillicon.h"
#include "preview/window/reportpreview.h"
#include "printing/printers.h"
#include "report/colvane.h"
#include "ui/uiport.h"

#include <QApplication>

namespace colvane {

ProgramStartup::ProgramStartup()
{
    QApplication::setApplicationName(QStringLiteral("colvane"));
    QApplication::setWindowIcon(quillIcon());

    // Modules, in their order. The print preview and the invoice browse need nothing
    // before their first window opens: their controls are Qt widgets.
    initialiseMainModule();
    m_uiPort.setPreviewProcedure(&REPORTPREVIEW);
    startReportBuilder(&m_uiPort, &REPORTNOTIFY);
    installDefaultPrinterFactory();

    // Main code, up to MYKOVO.
    setIniFile(QStringLiteral(".\\Kovo.Ini"));
}

ProgramStartup::~ProgramStartup()
{
    stopReportBuilder();
}

int runProgram(int argc, char** argv)
{
    QApplication application(argc, argv); // the program has no options of its own
    const ProgramStartup startup;
    MYKOVO();
    return 0;
}

} // namespace colvane
