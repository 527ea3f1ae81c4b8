#include "app/startup.h"

#include "app/mykovo.h"
#include "app/programwide.h"
#include "app/quillicon.h"
#include "preview/reportpreview.h"
#include "printing/printers.h"
#include "report/colvane.h"
#include "ui/uiport.h"

#include <QApplication>
#include <QFont>

namespace colvane {

namespace {
// The metric-compatible free fonts that stand in for the Windows typefaces.
void installFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
}
} // namespace

ProgramStartup::ProgramStartup()
{
    QApplication::setApplicationName(QStringLiteral("colvane"));
    QApplication::setWindowIcon(quillIcon());
    installFontSubstitutes();

    // Modules, in their order. The print preview and the invoice browse need nothing
    // before their first window opens: their controls are Qt widgets.
    initialiseMainModule();
    initialiseReportBuilder();
    setNotifyProcedure(&REPORTNOTIFY);

    m_uiPort.setPreviewProcedure(&REPORTPREVIEW);
    installUi(&m_uiPort);
    installDefaultPrinterFactory();

    // Main code, up to MYKOVO.
    setIniFile(QStringLiteral(".\\Kovo.Ini"));
}

ProgramStartup::~ProgramStartup()
{
    shutdownReportBuilder();
    installUi(nullptr);
}

int runProgram(int argc, char** argv)
{
    QApplication application(argc, argv); // the program has no options of its own
    const ProgramStartup startup;
    MYKOVO();
    return 0;
}

} // namespace colvane
