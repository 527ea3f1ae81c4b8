#include "printing/printers.h"

namespace colvane {

// The scheduler's default destination; a machine without one (no scheduler, no queue, or
// queues but none marked default) prints into PDF files named by the program, rather than on
// a queue the user never chose.
QString jobDocumentName(const PrintJobRequest& request)
{
    const QString document = request.documentName.trimmed();
    return document.isEmpty() ? request.procedureName.trimmed() : document;
}

std::shared_ptr<PrinterPort> makeDefaultPrinter()
{
    const QString destination = defaultCupsDestination();
    if (!destination.isEmpty())
        return makeCupsPrinter(destination);
    return makePdfFilePrinter();
}

void installDefaultPrinterFactory()
{
    setDefaultPrinterFactory(&makeDefaultPrinter);
}

} // namespace colvane
