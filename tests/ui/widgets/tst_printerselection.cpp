// SPDX-License-Identifier: MIT
// The printer selection: the real print dialog under the offscreen platform, on a private
// CUPS scheduler's two-sided queue. The choices changed there are confirmed with the printer;
// unchanged ones keep what was confirmed before.
#include "engine/printerport.h"
#include "support/cupsfixture.h"
#include "ui/widgets/printerselection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace colvane;
using namespace colvane::testing;

// Checks how the values shown in a print dialog and the values confirmed there become print
// choices, first by handing both to takenChoices, then by working the real dialog.
// runPrinterSelection does not return while its dialog is open, so what the test does there is
// queued beforehand on a timer that waits for the dialog, changes its widgets and presses OK.
// Whatever goes wrong meanwhile is collected in a string list, checked after the call returns. The
// dialog test needs the CUPS tools and opens the dialog twice, the second time relying on the
// choices confirmed the first time.
Q_DECLARE_METATYPE(colvane::DialogValues)
Q_DECLARE_METATYPE(colvane::PrintChoices)

namespace {

// Runs `act` on the print dialog once it shows, then presses OK.
void whenTheDialogShows(const std::function<void(QWidget*)>& act, QStringList* failures)
{
    // The timer can only fire once an event loop runs, so it is armed before the call that opens
    // the dialog. The lambda copies act, because this function has returned by then; the list
    // behind failures must outlive the dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, failures] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Another modal widget, or a print dialog not yet visible, leaves the timer running for
        // the next try 20 ms later.
        if (!dialog || !dialog->inherits("QPrintDialog") || !dialog->isVisible())
            return;
        // Stopped before act, so that an event loop started by the click below cannot run this a
        // second time. The deletion is deferred because this lambda belongs to the timer.
        poll->stop();
        poll->deleteLater();
        act(dialog);
        // A message the dialog raises on OK is a failure: it is read and closed.
        auto* messages = new QTimer;
        // Armed before OK is clicked: a message box raised by the click runs its own event loop
        // inside click(), and only a timer can close it from there.
        QObject::connect(messages, &QTimer::timeout, messages, [messages, dialog, failures] {
            for (QWidget* top : QApplication::allWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box && box->isVisible()) {
                    failures->append(QStringLiteral("the dialog said: ") + box->text());
                    box->reject();
                    // With the print dialog rejected as well, the call under test returns and the
                    // message can be reported.
                    static_cast<QDialog*>(dialog)->reject();
                }
            }
            if (!dialog->isVisible())
                messages->deleteLater();
        });
        messages->start(50);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr)
            ok->click();
        else {
            // Nothing else would close the dialog, so it is rejected and the test goes on to
            // report the failure.
            failures->append(QStringLiteral("the dialog has no OK button"));
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    poll->start(20);
}

// Finds a widget by its object name. A missing one is noted and returned as null, so callers test
// the pointer and still go through the remaining widgets.
template <class W> W* child(QWidget* dialog, const char* name, QStringList* failures)
{
    W* widget = dialog->findChild<W*>(QLatin1String(name));
    if (!widget)
        failures->append(QStringLiteral("no %1 in the dialog").arg(QLatin1String(name)));
    return widget;
}

DialogValues values(int copies, bool collate, QPrinter::DuplexMode duplex,
                    QPrinter::ColorMode color, bool reverse, const QString& pages)
{
    return {copies, collate, duplex, color, reverse, pages};
}

} // namespace

class TstPrinterSelection : public QObject
{
    Q_OBJECT

    CupsFixture m_cups;

private Q_SLOTS:
    void changedValuesAreChosen_data()
    {
        // QtTest keeps column values in QVariant, which is why both types are declared as
        // metatypes above.
        QTest::addColumn<DialogValues>("shown");
        QTest::addColumn<DialogValues>("confirmed");
        QTest::addColumn<PrintChoices>("previous");
        QTest::addColumn<PrintChoices>("expected");

        const DialogValues plain =
            values(1, true, QPrinter::DuplexNone, QPrinter::Color, false, "");
        QTest::newRow("nothing changed, nothing chosen")
            << plain << plain << PrintChoices() << PrintChoices();

        PrintChoices all;
        all.copies = 3;
        all.collate = false;
        all.sides = PrintChoices::Sides::TwoSidedLongEdge;
        all.color = PrintChoices::ColorMode::Monochrome;
        all.reverse = true;
        all.pages = PageRange::parse(QStringLiteral("2-3")).value();
        QTest::newRow("everything changed")
            << plain << values(3, false, QPrinter::DuplexLongSide, QPrinter::GrayScale, true, "2-3")
            << PrintChoices() << all;

        // One-sided chosen on purpose overrides a destination that prints two-sided.
        PrintChoices oneSided;
        oneSided.sides = PrintChoices::Sides::OneSided;
        QTest::newRow("back to one side")
            << values(1, true, QPrinter::DuplexShortSide, QPrinter::Color, false, "") << plain
            << PrintChoices() << oneSided;

        // Copies 2 and page 1 are the same in shown and confirmed, so they must come from earlier.
        // Only Color to GrayScale differs, which adds Monochrome and nothing else.
        PrintChoices earlier;
        earlier.copies = 2;
        earlier.pages = PageRange::parse(QStringLiteral("1")).value();
        PrintChoices kept = earlier;
        kept.color = PrintChoices::ColorMode::Monochrome;
        QTest::newRow("unchanged values keep what was confirmed before")
            << values(2, true, QPrinter::DuplexNone, QPrinter::Color, false, "1")
            << values(2, true, QPrinter::DuplexNone, QPrinter::GrayScale, false, "1") << earlier
            << kept;
    }
    void changedValuesAreChosen()
    {
        QFETCH(DialogValues, shown);
        QFETCH(DialogValues, confirmed);
        QFETCH(PrintChoices, previous);
        QFETCH(PrintChoices, expected);
        QVERIFY(takenChoices(shown, confirmed, previous) == expected);
    }

    void theRealDialogConfirmsItsChoices()
    {
        if (const QString missing = CupsFixture::missingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
        // The path is known once the scheduler has started, and it must be set before the dialog
        // asks CUPS for its printers.
        qputenv("CUPS_SERVER", m_cups.serverPath().toUtf8());
        QVERIFY2(m_cups.addDuplexQueue(QStringLiteral("Duplex")), qPrintable(m_cups.error()));

        QStringList failures;
        whenTheDialogShows(
            [&failures](QWidget* dialog) {
                // The queue is picked first, because the two-sided buttons are judged below for
                // this queue.
                if (auto* printers = child<QComboBox>(dialog, "printers", &failures))
                    printers->setCurrentIndex(printers->findText(QStringLiteral("Duplex")));
                // A widget that does not exist passes here just as a hidden one does, so findChild
                // is used directly instead of child, which would note a failure.
                for (const char* hidden : {"properties", "pageSetCombo", "pagesLineEdit"})
                    if (auto* widget = dialog->findChild<QWidget*>(QLatin1String(hidden)))
                        if (widget->isVisibleTo(dialog))
                            failures.append(QStringLiteral("%1 is offered").arg(hidden));
                if (auto* copies = child<QSpinBox>(dialog, "copies", &failures))
                    copies->setValue(3);
                if (auto* duplex = child<QRadioButton>(dialog, "duplexLong", &failures)) {
                    // setChecked also works on a disabled button, so whether two-sided printing is
                    // offered has to be asked separately.
                    if (!duplex->isEnabled())
                        failures.append(QStringLiteral("two-sided is not offered for Duplex"));
                    duplex->setChecked(true);
                }
                if (auto* range = child<QRadioButton>(dialog, "printRange", &failures))
                    range->setChecked(true);
                // With the end raised to 3 first, setting the start to 2 does not put it above the
                // end.
                if (auto* to = child<QSpinBox>(dialog, "to", &failures))
                    to->setValue(3);
                if (auto* from = child<QSpinBox>(dialog, "from", &failures))
                    from->setValue(2);
            },
            &failures);
        QVERIFY(runPrinterSelection(QStringLiteral("Select")));
        // Looked at before the choices, so that a missing widget is named instead of showing up as
        // a wrong value.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        QCOMPARE(currentPrinter().deviceName(), QStringLiteral("Duplex"));
        PrintChoices expected;
        expected.copies = 3;
        expected.sides = PrintChoices::Sides::TwoSidedLongEdge;
        expected.pages = PageRange::pages(2, 3);
        const PrintChoices confirmed = confirmedChoices();
        QCOMPARE(confirmed.copies, 3);
        // Compared as numbers, which QCOMPARE can print when they differ.
        QCOMPARE(int(confirmed.sides), int(expected.sides));
        QCOMPARE(confirmed.pages.toString(), QStringLiteral("2-3"));

        // Opened again and confirmed untouched: the dialog shows them and they stay.
        whenTheDialogShows(
            [&failures](QWidget* dialog) {
                // Only reads the field. With nothing changed, the 3 copies and pages 2-3 found
                // afterwards must be the ones confirmed the first time.
                if (auto* copies = child<QSpinBox>(dialog, "copies", &failures))
                    if (copies->value() != 3)
                        failures.append(QStringLiteral("copies shown: %1").arg(copies->value()));
            },
            &failures);
        QVERIFY(runPrinterSelection(QStringLiteral("Select")));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        QCOMPARE(confirmedChoices().copies, 3);
        QCOMPARE(confirmedChoices().pages.toString(), QStringLiteral("2-3"));
        QCOMPARE(int(confirmedChoices().sides), int(expected.sides));
        // The current printer outlives this function, so it is cleared while the scheduler in
        // m_cups still exists.
        setCurrentPrinter(nullptr);
    }
};

QTEST_MAIN(TstPrinterSelection)
#include "tst_printerselection.moc"
