// SPDX-License-Identifier: MIT
// The Qt Widgets UI port with real widgets under the offscreen platform: message boxes,
// the wait pointer, printer selection with the standard print dialog (against a private
// CUPS scheduler), the preview hand-over, progress with cancel, and the stock icons.
#include "platform/programvalues.h"
#include "printing/cupsprinter.h"
#include "printing/pdffileprinter.h"
#include "printing/printers.h"
#include "support/cupsfixture.h"
#include "ui/widgets/qtuiport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace colvane;
using namespace colvane::testing;

namespace {

// Calls QtUiPort as a program would and looks at the real widgets it opens. Calls that show a
// modal dialog block, so such a test first arms whenModalShows; its callback copies what it sees
// into local variables and closes the dialog, and the comparisons follow once the call has
// returned. The printer tests also change the current printer and the working folder, which belong
// to the whole process; scope guards put the folder back. One CUPS scheduler serves the whole run,
// and rows that start on a CUPS queue are skipped when its tools are missing.
const QString SelectionTitle = QStringLiteral("Select Printer - you can abort while previewing");

// Runs `act` on the modal widget as soon as one is shown (the call under test is blocked in
// that widget's event loop meanwhile). The returned timer is gone once `act` ran.
QPointer<QTimer> whenModalShows(std::function<void(QWidget*)> act)
{
    // Owned by the application, so a timer whose dialog never showed is still freed at the end.
    // Each call handles one dialog only; a test that expects another has to arm again.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped first, so that an event loop started from act cannot run it twice. deleteLater
        // waits until control is back in the event loop, which keeps act, stored in this very
        // lambda, alive while it runs.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
    return timer;
}

QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    // The mnemonic mark is taken out of a copy of the text, so "&Print" matches "Print" and the
    // button keeps its label. The first match wins; without one the result is null and the caller
    // decides how to close the dialog.
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    return nullptr;
}

int opaquePixels(const QImage& image)
{
    // Each comparison adds 0 or 1. Pixels with an alpha of 128 or less, such as faint smoothed
    // edges, are not counted.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

} // namespace

class TstQtUiPort : public QObject
{
    Q_OBJECT

    CupsFixture m_cups;
    // Set only after the scheduler runs and the queue exists. Missing tools leave it false and the
    // other tests still run, whereas a scheduler that fails to start fails initTestCase, after
    // which QtTest runs none of them.
    bool m_haveCups = false;

private Q_SLOTS:
    void initTestCase()
    {
        if (CupsFixture::missingTools().isEmpty()) {
            QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
            qputenv("CUPS_SERVER", m_cups.serverPath().toUtf8());
            QVERIFY2(m_cups.addQueue(QStringLiteral("Capture")), qPrintable(m_cups.error()));
            m_haveCups = true;
        }
    }

    void messageBox_data()
    {
        // The enum travels as an int, which needs no metatype declaration, and is cast back where
        // it is used.
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("stop") << int(MessageIcon::Stop) << "PRINT"
                              << ".OPEN. No Procedurename was specified.";
        QTest::newRow("printer") << int(MessageIcon::Printer) << "PRINT"
                                 << "Report printed on:Capture";
        // Text with tags is what automatic format detection could take for rich text. It has to
        // arrive unchanged and be shown as plain text.
        QTest::newRow("markup stays text") << int(MessageIcon::Stop) << "Print Error"
                                           << "No report properties was found under <b>X</b>";
    }
    void messageBox()
    {
        QFETCH(int, icon);
        QFETCH(QString, caption);
        QFETCH(QString, text);

        QString seenTitle, seenText;
        // The starting values differ from every expected result: Question is neither Critical nor
        // NoIcon, and AutoText is not PlainText. A box that was never seen therefore cannot pass.
        QMessageBox::Icon seenIcon = QMessageBox::Question;
        QImage seenPixmap;
        int buttons = 0;
        Qt::TextFormat format = Qt::AutoText;
        whenModalShows([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            seenPixmap = box->iconPixmap().toImage();
            buttons = int(box->buttons().size());
            format = box->textFormat();
            // Ends the box's event loop, and with it the message() call below. The captured locals
            // are still in scope because that call has not returned yet.
            box->button(QMessageBox::Ok)->click();
        });
        QtUiPort port;
        port.message(text, caption, MessageIcon(icon));

        QCOMPARE(seenTitle, caption);
        QCOMPARE(seenText, text);
        QCOMPARE(buttons, 1);
        QCOMPARE(format, Qt::PlainText);
        if (MessageIcon(icon) == MessageIcon::Stop) {
            QCOMPARE(seenIcon, QMessageBox::Critical);
        } else {
            // QMessageBox reports NoIcon once it has been given a pixmap of its own, so the
            // printer picture is checked by its pixels.
            QCOMPARE(seenIcon, QMessageBox::NoIcon);
            // Both images are brought to one format first, since images in different formats do
            // not compare as equal.
            QCOMPARE(seenPixmap.convertToFormat(QImage::Format_ARGB32),
                     printerIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }

    void waitPointerNestsAndClearsForDialogs()
    {
        QtUiPort port;
        // The override cursor belongs to the whole application, so the test needs to start with
        // none set.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Asked for twice, so two releases are needed before the pointer goes back to normal.
        port.setWaitPointer(true);
        port.setWaitPointer(true);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

        bool normalPointerInBox = false;
        whenModalShows([&](QWidget* modal) {
            // Null means that no override is left at all while the box is open, even though two
            // requests are outstanding. The wait pointer is expected back after the box closes.
            normalPointerInBox = QApplication::overrideCursor() == nullptr;
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        });
        port.message(QStringLiteral("x"), QStringLiteral("PRINT"), MessageIcon::Stop);
        QVERIFY(normalPointerInBox);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

        // Two requests minus one leaves one, so the pointer stays; the next release brings it to
        // none.
        port.setWaitPointer(false);
        QVERIFY(QApplication::overrideCursor());
        port.setWaitPointer(false);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        port.setWaitPointer(false); // one too many: changes nothing
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // Someone else's cursor survives the port.
        QApplication::setOverrideCursor(Qt::CrossCursor);
        // The port has no request outstanding here, so this call must not take the cross cursor
        // off the application's stack.
        port.setWaitPointer(false);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QApplication::restoreOverrideCursor();
    }

    void printerSelection_data()
    {
        QTest::addColumn<QString>("startOn"); // "cups" or "pdf"
        QTest::addColumn<bool>("accept");
        QTest::newRow("cancelled on a CUPS queue") << "cups" << false;
        QTest::newRow("accepted on a CUPS queue") << "cups" << true;
        QTest::newRow("cancelled on a PDF file") << "pdf" << false;
        QTest::newRow("accepted on a PDF file") << "pdf" << true;
        // "picked" falls through to the last branch below, makePdfFilePrinter() without a path.
        QTest::newRow("accepted on program-named PDF files") << "picked" << true;
    }
    void printerSelection()
    {
        QFETCH(QString, startOn);
        QFETCH(bool, accept);
        if (startOn == QStringLiteral("cups") && !m_haveCups)
            QSKIP(qPrintable(CupsFixture::missingTools()));

        QTemporaryDir dir;
        const QString previousFolder = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // Declared after dir and so destroyed before it: the process leaves the temporary folder
        // before that is removed. This also holds when a failed check returns early.
        const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
        // An empty file is enough to occupy the name, so the first free one is "report (2).pdf".
        QFile taken(dir.filePath(QStringLiteral("report.pdf")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        // The file field offers the first free name, which OK then keeps.
        const QString pdfPath =
            dir.filePath(startOn == QStringLiteral("pdf") ? QStringLiteral("chosen.pdf")
                                                          : QStringLiteral("report (2).pdf"));
        // In the "pdf" rows the current printer writes to chosen.pdf, yet this name is still
        // expected: the field does not follow the current printer.
        const QString offered = dir.filePath(QStringLiteral("report (2).pdf"));
        const std::shared_ptr<PrinterPort> before =
            startOn == QStringLiteral("cups")  ? makeCupsPrinter(QStringLiteral("Capture"))
            : startOn == QStringLiteral("pdf") ? makePdfFilePrinter(pdfPath)
                                               : makePdfFilePrinter();
        setCurrentPrinter(before);

        QString seenTitle;
        bool isPrintDialog = false;
        whenModalShows([&](QWidget* modal) {
            seenTitle = modal->windowTitle();
            // Any other modal widget is closed, so that selectPrinter returns and isPrintDialog,
            // still false, fails the test.
            auto* dialog = qobject_cast<QPrintDialog*>(modal);
            isPrintDialog = dialog != nullptr;
            if (!dialog)
                modal->close();
            else if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        QtUiPort port;
        QCOMPARE(port.selectPrinter(SelectionTitle), accept);
        QVERIFY(isPrintDialog);
        QCOMPARE(seenTitle, SelectionTitle);

        const std::shared_ptr<PrinterPort> after = currentPrinterShared();
        if (!accept) {
            // Compares the pointers: after a cancel the very same printer object must still be
            // current.
            QCOMPARE(after, before);
            return;
        }
        // Accepting installs a new printer object, even when the same queue is confirmed again.
        QVERIFY(after != before);
        if (startOn == QStringLiteral("cups")) {
            QVERIFY(dynamic_cast<CupsPrinter*>(after.get()));
            QCOMPARE(after->deviceName(), QStringLiteral("Capture"));
        } else {
            QVERIFY(dynamic_cast<PdfFilePrinter*>(after.get()));
            QCOMPARE(after->deviceName(), offered);
            QVERIFY(!QFileInfo::exists(offered)); // nothing is written by choosing
        }
    }

    // Whatever the current printer, the file field offers the first free "report.pdf" of the
    // current folder; the dialog is wide enough for its whole title in a title bar.
    void printerSelectionDialog_data()
    {
        QTest::addColumn<QString>("startOn"); // "cups", "pdf" (a named file) or "picked"
        QTest::addColumn<bool>("reportTaken");
        QTest::addColumn<QString>("offered");
        QTest::newRow("CUPS queue") << "cups" << false << "report.pdf";
        QTest::newRow("CUPS queue, report.pdf taken") << "cups" << true << "report (2).pdf";
        QTest::newRow("named PDF file") << "pdf" << false << "report.pdf";
        QTest::newRow("named PDF file, report.pdf taken") << "pdf" << true << "report (2).pdf";
        QTest::newRow("program-named PDF files") << "picked" << false << "report.pdf";
    }
    void printerSelectionDialog()
    {
        QFETCH(QString, startOn);
        QFETCH(bool, reportTaken);
        QFETCH(QString, offered);
        if (startOn == QStringLiteral("cups") && !m_haveCups)
            QSKIP(qPrintable(CupsFixture::missingTools()));
        QTemporaryDir dir;
        // Holds the named PDF file in a different folder, which shows that the offered name comes
        // from the current folder and not from old.pdf's.
        QTemporaryDir elsewhere;
        const QString previousFolder = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
        if (reportTaken) {
            QFile taken(dir.filePath(QStringLiteral("report.pdf")));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        setCurrentPrinter(startOn == QStringLiteral("cups")
                              ? makeCupsPrinter(QStringLiteral("Capture"))
                          : startOn == QStringLiteral("pdf")
                              ? makePdfFilePrinter(elsewhere.filePath(QStringLiteral("old.pdf")))
                              : makePdfFilePrinter());

        QString field;
        int width = 0;
        QFont font;
        whenModalShows([&](QWidget* modal) {
            // A missing field leaves the text empty, and the comparison with the offered path then
            // fails.
            if (auto* fileName = modal->findChild<QLineEdit*>(QStringLiteral("filename")))
                field = fileName->text();
            width = modal->width();
            font = modal->font();
            // Closing counts as a cancel, hence the false expected from selectPrinter.
            modal->close();
        });
        QtUiPort port;
        QVERIFY(!port.selectPrinter(SelectionTitle));
        QCOMPARE(field, dir.filePath(offered));
        // A title bar holds the title (bold, as window managers draw it) between the window
        // icon and three buttons, each at least a line high.
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        QVERIFY2(width >= metrics.horizontalAdvance(SelectionTitle) + 4 * metrics.height(),
                 qPrintable(QStringLiteral("%1 px for a title of %2 px")
                                .arg(width)
                                .arg(metrics.horizontalAdvance(SelectionTitle))));
    }

    void previewCallsTheInstalledProcedure()
    {
        PageQueue queue;
        queue.append(QStringLiteral("/tmp/p1"));
        queue.append(QStringLiteral("/tmp/p2"));
        // No queue can have -1 pages, so a procedure that was not called shows up in the
        // comparison.
        int pagesSeen = -1;
        QString procedureSeen;
        QtUiPort port;
        // No timer is armed here: the procedure is expected to run inside preview() and to answer
        // for it, so no dialog has to be closed.
        port.setPreviewProcedure(
            [&](const PageQueue& shown, const PreviewRequest& request) -> PreviewResult {
                pagesSeen = shown.count();
                procedureSeen = request.procedureName;
                return {true, std::nullopt};
            });
        QVERIFY(port.preview(queue, PreviewRequest{QStringLiteral("Invoices")}).print);
        QCOMPARE(pagesSeen, 2);
        QCOMPARE(procedureSeen, QStringLiteral("Invoices"));
    }

    void placeholderPreview_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("outcome");
        // The outcome is 1 when the result says to print and 2 otherwise.
        QTest::newRow("print") << "Print" << 1;
        QTest::newRow("exit") << "Exit" << 2;
    }
    void placeholderPreview()
    {
        QFETCH(QString, button);
        QFETCH(int, outcome);
        PageQueue queue;
        for (int i = 0; i < 3; ++i)
            queue.append(QStringLiteral("/tmp/page%1").arg(i));
        QString label;
        whenModalShows([&](QWidget* modal) {
            if (auto* count = modal->findChild<QLabel*>(QStringLiteral("pageCount")))
                label = count->text();
            // Without the button the dialog is closed, so that preview() returns instead of
            // blocking the test.
            if (QPushButton* push = buttonWithText(modal, button))
                push->click();
            else
                modal->close();
        });
        QtUiPort port;
        const PreviewResult result = port.preview(queue, {});
        QCOMPARE(label, QStringLiteral("The report has 3 pages."));
        QCOMPARE(result.print ? 1 : 2, outcome);
    }

    void progressCanBeCancelled()
    {
        QtUiPort port;
        port.beginProgress(QStringLiteral("Printing the report"), 10);
        QProgressDialog* dialog = nullptr;
        // beginProgress returns while its dialog stays open, so nothing has to be armed
        // beforehand. The port does not hand the dialog out; it is looked up among the top-level
        // windows.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget))
                dialog = progress;
        QVERIFY(dialog);
        QCOMPARE(dialog->labelText(), QStringLiteral("Printing the report"));
        QCOMPARE(dialog->maximum(), 10);
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QVERIFY(buttonWithText(dialog, QStringLiteral("Cancel")));
        // True means carry on. After the cancel below, the next step has to answer false.
        QVERIFY(port.stepProgress(1));
        QCOMPARE(dialog->value(), 1);
        dialog->cancel();
        QVERIFY(!port.stepProgress(2));
        // The pointer turns null when the dialog is destroyed. No event loop runs between
        // endProgress and the check, so the dialog must be gone by the time that call returns.
        const QPointer<QProgressDialog> watched(dialog);
        port.endProgress();
        QVERIFY(watched.isNull());
        QVERIFY(port.stepProgress(3)); // no progress running: nothing to cancel
    }

    void stockIcons_data()
    {
        QTest::addColumn<QIcon>("icon");
        QTest::newRow("printer") << printerIcon();
        QTest::newRow("cancel") << cancelIcon();
        QTest::newRow("zoom") << zoomIcon();
    }
    void stockIcons()
    {
        QFETCH(QIcon, icon);
        const QList<QSize> sizes = icon.availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(32, 32)));
        for (const int px : {16, 32}) {
            const QImage image = icon.pixmap(px, px).toImage();
            QCOMPARE(image.size(), QSize(px, px));
            const int opaque = opaquePixels(image);
            // Catches icons that are nearly empty or a solid square. With whole-number division,
            // 16 px needs 43 to 255 opaque pixels out of 256, and 32 px needs 171 to 1023 out of
            // 1024.
            QVERIFY2(opaque > px * px / 6 && opaque < px * px, qPrintable(QString::number(opaque)));
        }
    }

    void cancelIconIsARedCross()
    {
        const QImage image = cancelIcon().pixmap(32, 32).toImage();
        const QColor centre = image.pixelColor(16, 16);
        QVERIFY(centre.red() > 180 && centre.green() < 80 && centre.blue() < 80);
        // The arms run towards the corners, so the middle of the top edge must be fully
        // transparent. A filled red disc or square would fail here.
        QCOMPARE(qAlpha(image.pixel(16, 2)), 0); // between the arms
        QVERIFY(image != zoomIcon().pixmap(32, 32).toImage());
    }
};

QTEST_MAIN(TstQtUiPort)
#include "tst_qtuiport.moc"
