#include "app/startup.h"

#include "app/browsewindow.h"
#include "app/programwide.h"
#include "app/quillicon.h"
#include "preview/reportpreview.h"
#include "report/colvane.h"
#include "runtime/printing/printers.h"
#include "runtime/uiport.h"
#include "runtime/widgets/qtuiport.h"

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

int runProgram(int argc, char** argv)
{
    QApplication application(argc, argv); // the program has no options of its own
    QApplication::setApplicationName(QStringLiteral("colvane"));
    QApplication::setWindowIcon(quillIcon());
    installFontSubstitutes();

    // Modules, in their order. The print preview and the invoice browse need nothing
    // before their first window opens: their controls are Qt widgets.
    initialiseMainModule();
    initialiseReportBuilder();
    setNotifyProcedure(&REPORTNOTIFY);

    QtUiPort uiPort;
    uiPort.setPreviewProcedure(&REPORTPREVIEW);
    installUi(&uiPort);
    installDefaultPrinterFactory();

    // Main code.
    setIniFile(QStringLiteral(".\\Kovo.Ini"));
    MYKOVO();

    shutdownReportBuilder();
    installUi(nullptr);
    return 0;
}

} // namespace colvane
