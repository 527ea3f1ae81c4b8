// SPDX-License-Identifier: MIT
#include "ui/widgets/printerselection.h"

#include "engine/printerport.h"
#include "printing/cupsprinter.h"
#include "printing/pdffileprinter.h"
#include "printing/printers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

namespace colvane {

namespace {

constexpr int MaxSuggestionAttempts = 9999;
constexpr int MaxPageNumber = 99999; // the highest page the dialog's from/to accept

// The first free "report.pdf", "report (2).pdf", ... of the current folder: what the file
// field offers when it has no usable name, so that a plain OK writes a new file.
QString suggestedPdfPath()
{
    const QDir folder = QDir::current();
    const QString base = pdfFileBaseName(QString());
    for (int attempt = 1; attempt < MaxSuggestionAttempts; ++attempt) {
        QString path = folder.absoluteFilePath(pdfCandidateFileName(base, attempt));
        if (!QFileInfo::exists(path))
            return path;
    }
    return folder.absoluteFilePath(pdfCandidateFileName(base, 1));
}

// The narrowest dialog whose title bar shows `title` whole under a window manager: the title
// in the bold face that title bars use, and on its sides room for the window icon and three
// buttons, each a little more than a line high with its padding.
int titleBarWidth(const QString& title, const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    constexpr int SideControls = 4;
    return metrics.horizontalAdvance(title) + SideControls * (metrics.height() * 3 / 2 + 8);
}

// Puts the dialog right as it shows (showing resets its printer list to the first queue and,
// on some platforms, fills the file field with a default of its own): a PDF printer selects
// the list's last entry, "Print to File (PDF)"; the file field always offers the first free
// file name of the current folder.
// What the dialog's widgets show; `fallback` for any the dialog does not have.
DialogValues widgetValues(QObject* dialog, DialogValues values)
{
    if (auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies")))
        values.copies = copies->value();
    if (auto* collate = dialog->findChild<QCheckBox*>(QStringLiteral("collate")))
        values.collate = collate->isChecked();
    if (auto* reverse = dialog->findChild<QCheckBox*>(QStringLiteral("reverse")))
        values.reverse = reverse->isChecked();
    const auto checked = [dialog](const char* name) {
        auto* button = dialog->findChild<QRadioButton*>(QLatin1String(name));
        return button && button->isChecked();
    };
    if (checked("noDuplex"))
        values.duplex = QPrinter::DuplexNone;
    else if (checked("duplexLong"))
        values.duplex = QPrinter::DuplexLongSide;
    else if (checked("duplexShort"))
        values.duplex = QPrinter::DuplexShortSide;
    if (checked("color"))
        values.color = QPrinter::Color;
    else if (checked("grayscale"))
        values.color = QPrinter::GrayScale;
    if (checked("printAll"))
        values.pages.clear();
    return values;
}

// Puts the dialog right as it shows (see below) and notes what it shows of the choices once
// it has set itself up for a printer (on showing, and when the user picks another printer):
// only what the user changes from that is chosen.
class DialogPreparer : public QObject
{
public:
    DialogPreparer(bool selectFileEntry, DialogValues* shown, QObject* parent)
        : QObject(parent), m_selectFileEntry(selectFileEntry), m_shown(shown)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        watched->removeEventFilter(this);
        if (auto* fileName = watched->findChild<QLineEdit*>(QStringLiteral("filename")))
            fileName->setText(suggestedPdfPath());
        if (m_selectFileEntry)
            if (auto* printers = watched->findChild<QComboBox*>(QStringLiteral("printers")))
                if (printers->count() > 0)
                    printers->setCurrentIndex(printers->count() - 1);
        // Choices that no job honours are not offered; nor is the dialog's own field of page
        // ranges, which refuses every text on OK here (from/to stays), nor its colour mode,
        // which it reports as colour for printers that have none.
        for (const char* name : {"properties", "pageSetCombo", "pageSetLabel", "pagesRadioButton",
                                 "pagesLineEdit", "colorMode"})
            if (auto* widget = watched->findChild<QWidget*>(QLatin1String(name)))
                widget->hide();
        noteShown(watched);
        if (auto* printers = watched->findChild<QComboBox*>(QStringLiteral("printers")))
            // Connected after the dialog's own handler, which sets the widgets up first.
            connect(printers, &QComboBox::currentIndexChanged, this,
                    [this, watched] { *m_shown = widgetValues(watched, *m_shown); });
        return false;
    }

private:
    // After the dialog's own handling of the same event.
    void noteShown(QObject* dialog)
    {
        QTimer::singleShot(0, this, [this, dialog] { *m_shown = widgetValues(dialog, *m_shown); });
    }

    bool m_selectFileEntry;
    DialogValues* m_shown;
};

} // namespace

DialogValues dialogValues(const QPrinter& printer)
{
    DialogValues values;
    values.copies = printer.copyCount();
    values.collate = printer.collateCopies();
    values.duplex = printer.duplex();
    values.color = printer.colorMode();
    values.reverse = printer.pageOrder() == QPrinter::LastPageFirst;
    if (printer.printRange() == QPrinter::PageRange && !printer.pageRanges().isEmpty())
        values.pages = printer.pageRanges().toString();
    return values;
}

PrintChoices takenChoices(const DialogValues& shown, const DialogValues& confirmed,
                          const PrintChoices& previous)
{
    PrintChoices choices = previous;
    if (confirmed.copies != shown.copies)
        choices.copies = confirmed.copies;
    if (confirmed.collate != shown.collate)
        choices.collate = confirmed.collate;
    if (confirmed.duplex != shown.duplex) {
        switch (confirmed.duplex) {
        case QPrinter::DuplexNone:
            choices.sides = PrintChoices::Sides::OneSided;
            break;
        case QPrinter::DuplexAuto:
            choices.sides = PrintChoices::Sides::Default;
            break;
        case QPrinter::DuplexLongSide:
            choices.sides = PrintChoices::Sides::TwoSidedLongEdge;
            break;
        case QPrinter::DuplexShortSide:
            choices.sides = PrintChoices::Sides::TwoSidedShortEdge;
            break;
        }
    }
    if (confirmed.color != shown.color)
        choices.color = confirmed.color == QPrinter::Color ? PrintChoices::ColorMode::Color
                                                           : PrintChoices::ColorMode::Monochrome;
    if (confirmed.reverse != shown.reverse)
        choices.reverse = confirmed.reverse;
    if (confirmed.pages != shown.pages) {
        const Result<PageRange> range = PageRange::parse(confirmed.pages);
        choices.pages = range ? range.value() : PageRange();
    }
    return choices;
}

namespace {
// Shows `choices` in the dialog's printer; what is unset keeps Qt's defaults.
void showChoices(QPrinter& printer, const PrintChoices& choices)
{
    if (choices.copies > 0)
        printer.setCopyCount(choices.copies);
    if (choices.collate)
        printer.setCollateCopies(*choices.collate);
    switch (choices.sides) {
    case PrintChoices::Sides::Default:
        break;
    case PrintChoices::Sides::OneSided:
        printer.setDuplex(QPrinter::DuplexNone);
        break;
    case PrintChoices::Sides::TwoSidedLongEdge:
        printer.setDuplex(QPrinter::DuplexLongSide);
        break;
    case PrintChoices::Sides::TwoSidedShortEdge:
        printer.setDuplex(QPrinter::DuplexShortSide);
        break;
    }
    if (choices.color != PrintChoices::ColorMode::Default)
        printer.setColorMode(choices.color == PrintChoices::ColorMode::Color ? QPrinter::Color
                                                                             : QPrinter::GrayScale);
    if (choices.reverse)
        printer.setPageOrder(QPrinter::LastPageFirst);
    if (!choices.pages.isAll()) {
        const QPageRanges ranges = QPageRanges::fromString(choices.pages.toString());
        if (!ranges.isEmpty()) {
            printer.setPageRanges(ranges);
            printer.setPrintRange(QPrinter::PageRange);
        }
    }
}
} // namespace

void initialisePrinterFromCurrent(QPrinter& printer)
{
    const std::shared_ptr<PrinterPort> current = currentPrinterShared();
    if (const auto* cups = dynamic_cast<const CupsPrinter*>(current.get())) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(cups->deviceName());
    } else if (dynamic_cast<const PdfFilePrinter*>(current.get())) {
        printer.setOutputFileName(suggestedPdfPath());
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
    showChoices(printer, confirmedChoices());
}

void adoptPrinterChoice(const QPrinter& printer, const PrintChoices& choices)
{
    if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
        setCurrentPrinter(makePdfFilePrinter(printer.outputFileName()), choices);
    else
        setCurrentPrinter(makeCupsPrinter(printer.printerName()), choices);
}

bool runPrinterSelection(const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    initialisePrinterFromCurrent(printer);
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat; // the dialog resets it
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setMinimumWidth(titleBarWidth(title, dialog.font()));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, MaxPageNumber);
    DialogValues shown = dialogValues(printer);
    dialog.installEventFilter(new DialogPreparer(toFile, &shown, &dialog));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    DialogValues confirmed = dialogValues(printer);
    confirmed.color = shown.color; // not offered
    adoptPrinterChoice(printer, takenChoices(shown, confirmed, confirmedChoices()));
    return true;
}

} // namespace colvane
