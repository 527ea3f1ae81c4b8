// SPDX-License-Identifier: MIT
// The preview's own actions with real widgets under the offscreen platform: Save as PDF
// (a range read back with pdftotext, a file replaced only when confirmed, a cancelled save
// leaves nothing), Export page as image (pixel sizes, numbered files), Find (right pages,
// exact counts, highlights, typing over, Escape), Print with a range through the builder to
// a private CUPS queue, the accessibility tree, Ctrl zoom and the remembered grid and zoom.
#include "engine/printerport.h"
#include "modalanswer.h"
#include "platform/programvalues.h"
#include "preview/find/findbar.h"
#include "preview/find/pagesearch.h"
#include "preview/model/pagechoice.h"
#include "preview/output/pageoutputdialog.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/pages/zoomview.h"
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"
#include "preview/window/reportpreview.h"
#include "printing/pdffileprinter.h"
#include "printing/pdftools.h"
#include "printing/printers.h"
#include "report/builderfixture.h"
#include "samplepages.h"
#include "support/cupsfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace colvane;
using colvane::testing::whenModalUp;
namespace pc = colvane::PreviewControl;

namespace {

// Which sample page a page's text is: its first invoice number tells (12 lines a page).
int samplePageOf(const QString& text)
{
    // This undoes the numbering of samplePage() at its default of 12 lines: INV000137 gives 136 /
    // 12 + 1 = 12 in whole numbers. A text without an invoice number gives 0, which is no sample
    // page, so a blank page shows up in a comparison.
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("INV(\\d{6})")).match(text);
    return first.hasMatch() ? (first.captured(1).toInt() - 1) / 12 + 1 : 0;
}

// The result has one entry for each page text, in the same order, so comparing it with an expected
// list checks the choice of pages, their order and their number at once.
QList<int> samplePagesOf(const QStringList& pages)
{
    QList<int> out;
    for (const QString& page : pages)
        out << samplePageOf(page);
    return out;
}

// The buttons in the scope group have the PageScope values as their ids. The text is used for
// PageScope::Pages only; with another scope it is ignored and the edit keeps what it holds.
void chooseScope(PageOutputDialog* dialog, PageScope scope, const QString& text = {})
{
    dialog->scopes()->button(int(scope))->setChecked(true);
    if (scope == PageScope::Pages)
        dialog->pagesEdit()->setText(text);
}

// Events are processed while waiting, so the search can go on and its results can arrive. After 20
// seconds without an end it returns false, which the callers turn into a test failure.
bool waitForFind(PreviewWindow& window)
{
    return QTest::qWaitFor([&] { return window.findResults().finished(); }, 20000);
}

// Walks the tree depth first, a node's name before those of its children. An invisible node adds
// no name of its own but its children are still visited. A missing interface ends its branch, and
// the depth limit keeps a tree that leads back into itself from recursing forever.
QStringList accessibleNames(QAccessibleInterface* node, int depth = 0)
{
    QStringList names;
    if (!node || depth > 30)
        return names;
    if (!node->state().invisible) {
        const QString name = node->text(QAccessible::Name);
        if (!name.isEmpty())
            names << name;
    }
    for (int i = 0; i < node->childCount(); ++i)
        names << accessibleNames(node->child(i), depth + 1);
    return names;
}

// Sends the builder's .Preview to the real window through REPORTPREVIEW, while the other calls
// keep the behaviour of ScriptedUiPort. The tests create it on the stack and install its address,
// so the builder's own port must be installed again before the object goes out of scope.
class PreviewingUi : public ScriptedUiPort
{
public:
    PreviewResult preview(const PageQueue& queue, const PreviewRequest& request) override
    {
        return REPORTPREVIEW(queue, request);
    }
};

} // namespace

// Qt Test runs these slots in the order declared, with initTestCase() first and each _data slot
// before the test it feeds. The tests share the sample pages and one temporary folder, which also
// holds the preview's settings, so a file left by one test is visible to those after it. Outputs
// there need names of their own, unless a test is about replacing a file.
class TestPreviewActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void saveRangeAsPdf_data();
    void saveRangeAsPdf();
    void savedPdfIsTitledAndDatedAsTheFlushed();
    void existingFileReplacedOnlyWhenConfirmed();
    void cancelledOrFailedSaveLeavesNothing();
    void exportPages_data();
    void exportPages();
    void find_data();
    void find();
    void findStepsAndHighlights();
    void findStartsAtTheCurrentPage();
    void findIsTypedOverAndEscapeStaysInThePreview();
    void printRangeReachesTheQueue();
    void accessibilityTree();
    void ctrlZoomAndRememberedView();

private:
    // The folder is deleted with this object. The queue below names files inside it, so the folder
    // has to exist for as long as the queue is used.
    QTemporaryDir m_dir;
    PageQueue m_pages; // 20 sample pages
};

void TestPreviewActions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    // Runs before any window is made, so that the fonts and the private configuration folder are
    // already in place. If a check in this slot fails, Qt Test does not run the tests that follow.
    m_pages = testing::prepareWindowTest(m_dir.path(), 20, &error);
    QVERIFY2(!m_pages.isEmpty(), qPrintable(error));
}

void TestPreviewActions::saveRangeAsPdf_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("grid"); // cells across and down
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QString>("procedure"); // the run's procedure name: the file's title
    // The pages are typed out of order on purpose: the expected list 2, 3, 7 shows that the file
    // follows page order and not the order of the text.
    QTest::newRow("written range")
        << int(PageScope::Pages) << "7, 2-3" << 1 << QList<int>{2, 3, 7} << "";
    // The test goes to page 5 before it opens the dialog, and a grid of 2 by 2 then shows the
    // pages 5 to 8.
    QTest::newRow("current block of 2x2 from page 5")
        << int(PageScope::CurrentBlock) << "" << 2 << QList<int>{5, 6, 7, 8} << "";
    QTest::newRow("current page") << int(PageScope::CurrentPage) << "" << 1 << QList<int>{5} << "";
    QTest::newRow("titled after the run's procedure")
        << int(PageScope::Pages) << "1-2" << 1 << QList<int>{1, 2} << "Month End Statements";
}

void TestPreviewActions::saveRangeAsPdf()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QFETCH(int, scope);
    QFETCH(QString, text);
    QFETCH(int, grid);
    QFETCH(QList<int>, pages);
    QFETCH(QString, procedure);
    PreviewWindow window(m_pages, PreviewRequest{procedure});
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // One Up in each box adds a column and a row. A grid of 1 skips the loop, and a grid of 2
    // takes one round to reach the four cells checked below.
    for (int step = 1; step < grid; ++step) {
        QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up);
        QTest::keyClick(window.spinBox(pc::DownSpin), Qt::Key_Up);
    }
    QCOMPARE(window.pageGrid()->cellCount(), grid * grid);
    // Ctrl+A selects the old number so that the 5 replaces it instead of being added to it, and
    // Return commits the entry. The page must be set before the dialog opens, because two of the
    // scopes depend on it.
    window.spinBox(pc::PageSpin)->setFocus();
    QTest::keyClick(window.spinBox(pc::PageSpin), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window.spinBox(pc::PageSpin), QStringLiteral("5"));
    QTest::keyClick(window.spinBox(pc::PageSpin), Qt::Key_Return);
    QCOMPARE(window.state().CurrentPage, 5);

    // The row's name is part of the path, so each row writes a new file and no question about
    // replacing one comes up.
    const QString path =
        m_dir.filePath(QStringLiteral("range-%1.pdf").arg(QTest::currentDataTag()));
    bool saw = false;
    // The answer has to be arranged before the action is triggered, since trigger() does not
    // return while the dialog is open. A failed QVERIFY inside the lambda leaves only the lambda,
    // so the flag is checked afterwards to prove that the dialog really came up.
    whenModalUp([&](QWidget* up) {
        auto* dialog = qobject_cast<PageOutputDialog*>(up);
        QVERIFY(dialog);
        saw = true;
        dialog->pathEdit()->setText(path);
        chooseScope(dialog, PageScope(scope), text);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    window.action(pc::SavePdfItem)->trigger(); // returns when the file is written
    QVERIFY(saw);
    QVERIFY2(QFileInfo::exists(path), qPrintable(window.statusBar()->currentMessage()));
    // The pages are recognised by the invoice numbers in the PDF's own text, so the check does not
    // depend on what the dialog or the window reports.
    QCOMPARE(samplePagesOf(testing::pdfLayoutPages(path)), pages);
    QCOMPARE(testing::pdfTitle(path), procedure);
    // Saving neither prints nor closes the preview.
    QVERIFY(!window.isFinished());
    QVERIFY(!window.state().PrintRequested);
    // The builder test below sees the same value after leaving by ExitItem; a printed range gives
    // 1 instead.
    QCOMPARE(window.outcome(), 2);
    QVERIFY(!window.printChoices().has_value());
}

// A PDF saved from the builder's preview has the /Title and /CreationDate of the same run's
// flush to a PDF file: the procedure name and the run's (fixed) clock.
void TestPreviewActions::savedPdfIsTitledAndDatedAsTheFlushed()
{
    if (!testing::missingPdfTools().isEmpty())
        QSKIP(qPrintable(testing::missingPdfTools()));
    const QString saved = m_dir.filePath(QStringLiteral("titled-saved.pdf"));
    const QString flushed = m_dir.filePath(QStringLiteral("titled-flushed.pdf"));
    testing::BuilderFixture builder;
    builder.setUp();
    PreviewingUi ui;
    installUi(&ui);
    // The flush at the end of the run writes to this file, while the preview's dialog saves to the
    // other one. Both therefore come from a single run and can be compared.
    setCurrentPrinter(std::make_shared<PdfFilePrinter>(flushed));
    testing::BuilderFixture::open(QStringLiteral("Quarter Invoices"));
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    // A page takes 53 of these lines, as the page limits in printRangeReachesTheQueue() show, so
    // 60 lines fill one page and put seven on the next.
    for (int i = 0; i < 60; ++i) { // two pages
        Colvane(QStringLiteral(".Fld"), QStringLiteral("Line %1").arg(i + 1), QStringLiteral("1"));
        Colvane(QStringLiteral(".Print"));
    }
    bool saw = false;
    // Two modal windows are answered here, one inside the other. The outer handler runs while
    // .Preview is waiting, and it arranges the inner one before it triggers the save, because that
    // call in turn waits for the dialog.
    whenModalUp([&](QWidget* up) {
        auto* window = qobject_cast<PreviewWindow*>(up);
        QVERIFY(window);
        whenModalUp(
            [&](QWidget* inner) {
                auto* dialog = qobject_cast<PageOutputDialog*>(inner);
                QVERIFY(dialog);
                saw = true;
                dialog->pathEdit()->setText(saved);
                chooseScope(dialog, PageScope::All);
                QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            },
            window);
        window->action(pc::SavePdfItem)->trigger(); // returns when the file is written
        // The preview is still open after the save. Leaving it is what lets the .Preview call
        // below return.
        window->action(pc::ExitItem)->trigger();
    });
    Colvane(QStringLiteral(".Preview"));
    QVERIFY(saw);
    QCOMPARE(PreviewOutcome, 2);
    // Flushing comes after the preview, in the same run, so title and date have the same source in
    // both files.
    Colvane(QStringLiteral(".Flush"));
    Colvane(QStringLiteral(".Close"));
    // The fixture's port goes back in before tearDown(), and before the local `ui` that is
    // installed now ceases to exist.
    installUi(&builder.ui);
    builder.tearDown();

    QVERIFY(QFileInfo::exists(saved));
    QVERIFY(QFileInfo::exists(flushed));
    QCOMPARE(testing::pdfPageCount(saved), 2);
    QCOMPARE(testing::pdfTitle(saved), QStringLiteral("Quarter Invoices"));
    QCOMPARE(testing::pdfTitle(saved), testing::pdfTitle(flushed));
    const QString created = testing::pdfCreationDate(saved);
    // Checking the year first keeps the comparison below from passing on two dates that are both
    // empty.
    QVERIFY2(created.contains(QLatin1String("2026")), qPrintable(created));
    QCOMPARE(created, testing::pdfCreationDate(flushed));
}

void TestPreviewActions::existingFileReplacedOnlyWhenConfirmed()
{
    PreviewWindow window(m_pages);
    window.show();
    const QString path = m_dir.filePath(QStringLiteral("kept.pdf"));
    // The same QFile object is opened again after each save to read what is at the path by then,
    // so it must be closed in between.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the user's own file");
    old.close();

    // No: the dialog stays open with what was typed, the file is untouched; then Cancel.
    QStringList seen;
    whenModalUp([&](QWidget* up) {
        auto* dialog = qobject_cast<PageOutputDialog*>(up);
        dialog->pathEdit()->setText(path);
        chooseScope(dialog, PageScope::Pages, QStringLiteral("1-2"));
        // The click on OK further down waits for the question to be answered, so this handler must
        // be in place before the click.
        whenModalUp(
            [&, dialog](QWidget* box) {
                auto* question = qobject_cast<QMessageBox*>(box);
                // The placeholder text makes a missing question fail in the comparison below,
                // where the list is shown, rather than crash on a null pointer here.
                seen << (question ? question->text() : QStringLiteral("no question"));
                if (question)
                    question->button(QMessageBox::No)->click();
                // The dialog gets control back only after the question has closed, so its fields
                // are read a moment later from a timer. The pointer is captured by value because
                // the enclosing handler has returned by then; `seen` lives in the test function,
                // which is still waiting in trigger(). The reject() is what ends that wait.
                QTimer::singleShot(20, dialog, [&, dialog] {
                    seen << dialog->pathEdit()->text() << dialog->pagesEdit()->text();
                    dialog->reject();
                });
            },
            dialog);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    window.action(pc::SavePdfItem)->trigger();
    // The order of the entries tells the story: the question first, then the path and the range
    // still in the dialog after No.
    QCOMPARE(seen,
             (QStringList{"kept.pdf already exists.\nDo you want to replace it?", path, "1-2"}));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the user's own file"));
    old.close();

    // Yes: replaced by the PDF.
    whenModalUp([&](QWidget* up) {
        auto* dialog = qobject_cast<PageOutputDialog*>(up);
        dialog->pathEdit()->setText(path);
        whenModalUp(
            [](QWidget* box) {
                if (auto* question = qobject_cast<QMessageBox*>(box))
                    question->button(QMessageBox::Yes)->click();
            },
            dialog);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    window.action(pc::SavePdfItem)->trigger();
    QVERIFY(old.open(QIODevice::ReadOnly));
    // A PDF file starts with this signature, which the old text does not have, so the content was
    // really replaced.
    QVERIFY(old.readAll().startsWith("%PDF-"));
    QVERIFY(!window.isFinished());

    // Without confirmation nothing replaces a file, even one that appeared after the dialog.
    PageOutputChoice choice;
    // This choice goes straight to savePdf(), with no dialog to ask the question. The PDF from the
    // step before is still at the path, and that is what makes the call fail.
    choice.pages = {1};
    choice.path = path;
    const PageOutputResult refused = window.savePdf(choice);
    QCOMPARE(refused.outcome, PageOutputResult::Outcome::Failed);
    QVERIFY(refused.reason.contains(QLatin1String("already exists")));
}

void TestPreviewActions::cancelledOrFailedSaveLeavesNothing()
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("cancelled.pdf"));
    // The callback allows the work to go on while fewer than two pages are done and then returns
    // false, so the save is stopped midway through its four pages.
    const PageOutputResult cancelled = savePagesAsPdf(
        m_pages.pageFiles(), {1, 2, 3, 4}, path, false, [](int done, int) { return done < 2; });
    QCOMPARE(cancelled.outcome, PageOutputResult::Outcome::Cancelled);
    // Hidden files are listed as well, so that a temporary file with a leading dot would not go
    // unnoticed.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // An unreadable page: a clear reason, no file.
    QStringList files = m_pages.pageFiles();
    // The list counts from 0 and pages count from 1, so entry 2 is page 3. Only this copy of the
    // list is changed; the shared queue keeps its path.
    files[2] = out.filePath(QStringLiteral("missing.cvp"));
    // Page 1 can be read and page 3 cannot, so the check below also covers a save that has one
    // good page to write.
    const PageOutputResult failed = savePagesAsPdf(files, {1, 3}, path, false, {});
    QCOMPARE(failed.outcome, PageOutputResult::Outcome::Failed);
    QVERIFY2(failed.reason.startsWith(QLatin1String("Page 3 cannot be read")),
             qPrintable(failed.reason));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The file names belong to the pages by position. Cancelling once two are done must leave the
    // folder empty, including the images finished before that.
    const PageOutputResult exported = exportPagesAsImages(
        m_pages.pageFiles(), {1, 2, 3},
        {out.filePath("a-1.png"), out.filePath("a-2.png"), out.filePath("a-3.png")}, 96, false,
        [](int done, int) { return done < 2; });
    QCOMPARE(exported.outcome, PageOutputResult::Outcome::Cancelled);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestPreviewActions::exportPages_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("range"); // "" = the current page
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QSize>("size");
    // The sizes are those of a sheet of 210 x 297 mm: 210 / 25.4 * 96 is 793.7 and 297 / 25.4 * 96
    // is 1122.5, rounded to 794 x 1123. The rows below follow the same sum with their own
    // resolution.
    QTest::newRow("current page at 96 dpi")
        << 96 << "" << QStringList{"page.png"} << QSize(794, 1123);
    QTest::newRow("current page at 150 dpi")
        << 150 << "" << QStringList{"page.png"} << QSize(1240, 1754);
    // With more than one page the number goes before the extension, padded to equal width, so that
    // page 9 sorts before page 10.
    QTest::newRow("two pages at 300 dpi, numbered")
        << 300 << "9-10" << QStringList{"page-09.png", "page-10.png"} << QSize(2480, 3508);
}

void TestPreviewActions::exportPages()
{
    QFETCH(int, dpi);
    QFETCH(QString, range);
    QFETCH(QStringList, files);
    QFETCH(QSize, size);
    QTemporaryDir out;
    PreviewWindow window(m_pages);
    window.show();
    whenModalUp([&](QWidget* up) {
        auto* dialog = qobject_cast<PageOutputDialog*>(up);
        QVERIFY(dialog);
        dialog->pathEdit()->setText(out.filePath(QStringLiteral("page.png")));
        // The entry is looked up by the resolution stored as its data, so neither its place in the
        // list nor its wording matters.
        dialog->resolution()->setCurrentIndex(dialog->resolution()->findData(dpi));
        // With no range given, the scope stays as the dialog opened with it, so these rows also
        // check that it starts on the current page.
        if (!range.isEmpty())
            chooseScope(dialog, PageScope::Pages, range);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    window.action(pc::ExportImageItem)->trigger();
    // QDir sorts by name unless told otherwise, which is why the expected names are given in that
    // order. The exact match also rules out leftover files.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), files);
    for (const QString& file : files) {
        const QImage image(out.filePath(file));
        QCOMPARE(image.size(), size);
        // Three pixels are less than a millimetre even at 96 dpi, while the sample page's frame
        // starts 17 mm in and 10 mm down, so this spot is bare paper.
        QCOMPARE(image.pixelColor(3, 3), QColor(Qt::white)); // paper, not transparent
    }
    QVERIFY(!window.isFinished());
    QCOMPARE(window.outcome(), 2);
}

void TestPreviewActions::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstPage");
    // 20 pages of 12 invoices: INV000001 to INV000240, Customer 1 to Customer 240.
    QTest::newRow("one invoice") << "INV000137" << false << false << 1 << 12;
    // The text fits INV000100 to INV000199, a hundred numbers. Invoice 100 is on page 99 / 12 + 1
    // = 9.
    QTest::newRow("any case") << "inv0001" << false << false << 100 << 9;
    QTest::newRow("match case finds none") << "inv0001" << true << false << 0 << 0;
    // Found as the start of a longer number too: customer 2, then 20 to 29 and 200 to 240, which
    // makes 1 + 10 + 41 = 52.
    QTest::newRow("part of words") << "Customer 2" << false << false << 52 << 1;
    QTest::newRow("whole words") << "Customer 2" << false << true << 1 << 1;
    // Each sample page has the words twice, in the title and in the foot line, so 20 pages give
    // 40.
    QTest::newRow("on every page") << "Invoice List" << true << false << 40 << 1;
}

void TestPreviewActions::find()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(int, count);
    QFETCH(int, firstPage);
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The key goes to the window and not to the bar, so this also checks that the shortcut opens
    // the bar and puts the focus in its text field.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(window.findBar()->isVisible());
    QVERIFY(window.findBar()->textEdit()->hasFocus());
    // Both options are set before the first letter is typed, so the searches started by typing
    // already use them.
    window.findBar()->matchCase()->setChecked(matchCase);
    window.findBar()->wholeWords()->setChecked(wholeWords);
    QTest::keyClicks(window.findBar()->textEdit(), text);
    QVERIFY(waitForFind(window));
    QCOMPARE(window.findResults().count(), count);
    QCOMPARE(window.findBar()->statusLabel()->text(),
             count == 0 ? QStringLiteral("No matches") : QStringLiteral("1 of %1").arg(count));
    // Without a match there is no page to go to, so the first page in the data counts only when
    // something is found.
    if (count > 0)
        QCOMPARE(window.state().CurrentPage, firstPage);
}

void TestPreviewActions::findStepsAndHighlights()
{
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.openFind();
    // "Customer 1" lines: invoices 1, 10-19 (pages 1, 1, 2), 100-199 (pages 9 to 17).
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("Customer 1"));
    QVERIFY(waitForFind(window));
    // One match for customer 1, ten for 10 to 19 and a hundred for 100 to 199.
    QCOMPARE(window.findResults().count(), 111);
    QCOMPARE(window.state().CurrentPage, 1);
    // The first page holds invoices 1, 10, 11, 12: four marks, the first one current.
    QList<PageHighlight> marks = window.pageGrid()->highlightsOf(1);
    QCOMPARE(marks.size(), 4);
    QVERIFY(marks.at(0).current);
    QVERIFY(!marks.at(1).current);
    // Each mark covers its "Customer 1" in the customer column (100 mm in), line below line.
    for (int i = 0; i < 4; ++i) {
        // The column starts at exactly 100 mm. The millimetre on either side and the wide limits
        // for the width leave room for the metrics of the font in use.
        QVERIFY2(marks.at(i).boxMm.left() > 99 && marks.at(i).boxMm.left() < 101,
                 qPrintable(QString::number(marks.at(i).boxMm.left())));
        QVERIFY(marks.at(i).boxMm.width() > 5 && marks.at(i).boxMm.width() < 40);
        if (i > 0)
            QVERIFY(marks.at(i).boxMm.top() > marks.at(i - 1).boxMm.bottom());
    }
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&window, Qt::Key_F3);
    // The index counts from 0 and the label from 1. Entries 0 to 3 are the four matches on page 1,
    // so four steps lead to entry 4, shown as the fifth.
    QCOMPARE(window.findResults().currentIndex(), 4);
    QCOMPARE(window.state().CurrentPage, 2); // invoice 13
    QCOMPARE(window.statusZone(2)->text(), QStringLiteral("Page 2 of 20"));
    QCOMPARE(window.findBar()->statusLabel()->text(), QStringLiteral("5 of 111"));
    QVERIFY(window.pageGrid()->highlightsOf(2).first().current);
    QTest::keyClick(&window, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(window.state().CurrentPage, 1);
    // Previous from the first match wraps to the last, invoice 199 on page 17.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&window, Qt::Key_F3, Qt::ShiftModifier);
    // The single step back above left entry 3 current. Three more steps reach entry 0, and the
    // fourth goes round to entry 110, the last of 111.
    QCOMPARE(window.findResults().currentIndex(), 110);
    QCOMPARE(window.state().CurrentPage, 17);

    // On the zoomed page the marks are there too, and the current one is in view.
    QTest::mouseClick(window.pageGrid(), Qt::LeftButton, {},
                      window.pageGrid()->cell(0).rect.center());
    QVERIFY(!window.view().multiPage);
    QVERIFY(window.zoomPage());
    // Page 17 holds the invoices 193 to 204, but from 200 on the customer number no longer begins
    // with 1.
    QCOMPARE(window.zoomPage()->highlights().size(), 7); // invoices 193 to 199
    // Closing the bar clears the marks.
    window.findBar()->textEdit()->setFocus();
    QTest::keyClick(window.findBar()->textEdit(), Qt::Key_Escape);
    QVERIFY(!window.findBar()->isVisible());
    QVERIFY(!window.isFinished());
    QVERIFY(window.zoomPage()->highlights().isEmpty());
}

void TestPreviewActions::findStartsAtTheCurrentPage()
{
    PreviewWindow window(m_pages);
    window.show();
    window.spinBox(pc::PageSpin)->setFocus();
    QTest::keyClick(window.spinBox(pc::PageSpin), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window.spinBox(pc::PageSpin), QStringLiteral("15"));
    QTest::keyClick(window.spinBox(pc::PageSpin), Qt::Key_Return);
    QCOMPARE(window.state().CurrentPage, 15);
    window.openFind();
    // Invoice 5 (page 1) and 20 (page 2) come after the wrap; 180 (page 15) first.
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("INV0001800"));
    QVERIFY(waitForFind(window));
    QCOMPARE(window.findResults().count(), 0);
    window.findBar()->textEdit()->clear();
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("INV0001"));
    QVERIFY(waitForFind(window));
    // INV000100 to INV000199: the first match from page 15 on is invoice 169.
    QCOMPARE(window.findResults().count(), 100);
    QCOMPARE(window.state().CurrentPage, 15);
    QCOMPARE(window.findResults().current()->page, 15);
    // Matches are counted from the start of the report, not from where the search began: INV000169
    // is the 70th from INV000100 on, although it is the first one shown.
    QCOMPARE(window.findBar()->statusLabel()->text(), QStringLiteral("70 of 100"));
}

void TestPreviewActions::findIsTypedOverAndEscapeStaysInThePreview()
{
    QTemporaryDir big;
    QString error;
    // These 600 pages hold 7200 invoices, which gives the searches enough work for the next key to
    // arrive while one is still running.
    const PageQueue many = testing::writeSamplePages(big.path(), 600, &error);
    QVERIFY2(!many.isEmpty(), qPrintable(error));
    PreviewWindow window(many);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.openFind();
    // Each key restarts the search; only the last text's matches count.
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("INV00711"));
    QVERIFY(waitForFind(window));
    QCOMPARE(window.findResults().count(), 10); // INV007110 to INV007119
    // Invoice 7110 is on page 7109 / 12 + 1 = 593 in whole numbers.
    QCOMPARE(window.state().CurrentPage, 593);

    // Escape during a search stops it and keeps the preview open; a second Escape closes the bar.
    window.findBar()->textEdit()->clear();
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("Customer"));
    QTest::keyClick(window.findBar()->textEdit(), Qt::Key_Escape);
    QVERIFY(!window.isFinished());
    QVERIFY(!window.findResults().searching());
    QVERIFY(!window.pageSearch()->isRunning());
    const int stoppedAt = window.findResults().count();
    // How far the search gets before Escape depends on the machine, so both cases are accepted: it
    // had finished, or it holds fewer than the 7800 matches of a full search.
    QVERIFY(window.findResults().finished() || stoppedAt < 600 * 13);
    // If the search was already over, the first Escape has closed the bar. A second one is sent
    // only when the first was used up by stopping the search.
    if (window.findBar()->isVisible())
        QTest::keyClick(window.findBar()->textEdit(), Qt::Key_Escape);
    QVERIFY(!window.findBar()->isVisible());
    QVERIFY(!window.isFinished());
    // Restarted with F3: the bar comes back with its text and searches again.
    QTest::keyClick(&window, Qt::Key_F3);
    QVERIFY(window.findBar()->isVisible());
    QVERIFY(waitForFind(window));
    QCOMPARE(window.findResults().count(), 600 * 13); // every detail line and the heading
}

void TestPreviewActions::printRangeReachesTheQueue()
{
    if (!testing::CupsFixture::missingTools().isEmpty())
        QSKIP(qPrintable(testing::CupsFixture::missingTools()));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    testing::CupsFixture cups;
    QVERIFY2(cups.start(), qPrintable(cups.error()));
    // The variable holds for the whole process, so its value is kept here for the end of the test.
    // The private server has to be named before the printer is made, so that the job goes there
    // and not to the user's own queues.
    const QByteArray previousServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", cups.serverPath().toUtf8());
    QVERIFY2(cups.addQueue(QStringLiteral("Range")), qPrintable(cups.error()));

    testing::BuilderFixture builder;
    builder.setUp();
    PreviewingUi ui;
    installUi(&ui);
    setCurrentPrinter(makeCupsPrinter(QStringLiteral("Range")));
    testing::BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    // Four full pages of 53 lines and three lines more, 215 in all.
    for (int i = 0; i < 53 * 4 + 3; ++i) { // five pages
        Colvane(QStringLiteral(".Fld"), QStringLiteral("Line %1").arg(i + 1), QStringLiteral("1"));
        Colvane(QStringLiteral(".Print"));
    }
    QString printerShown;
    whenModalUp([&](QWidget* up) {
        auto* window = qobject_cast<PreviewWindow*>(up);
        QVERIFY(window);
        QCOMPARE(window->state().TotalPages, 5);
        whenModalUp(
            [&](QWidget* inner) {
                auto* dialog = qobject_cast<PageOutputDialog*>(inner);
                QVERIFY(dialog);
                // The label is found by its accessible name, and its text is copied out because
                // the dialog will be gone when it is compared.
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    if (label->accessibleName() == QLatin1String("Printer"))
                        printerShown = label->text();
                // Given in reverse on purpose: the job must still have page 2 before page 4.
                chooseScope(dialog, PageScope::Pages, QStringLiteral("4, 2"));
                dialog->copies()->setValue(1);
                QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            },
            window);
        window->action(pc::PrintRangeItem)->trigger();
    });
    Colvane(QStringLiteral(".Preview"));
    // No exit is triggered here, unlike in the save test: accepting the range ends the preview by
    // itself and gives 1.
    QCOMPARE(PreviewOutcome, 1);
    QCOMPARE(printerShown, QStringLiteral("Range"));
    Colvane(QStringLiteral(".Flush"));
    Colvane(QStringLiteral(".Close"));
    // The job is produced by the flush and passes through the print server on its own time, hence
    // the long wait. An empty name means that none came, and then the server's log is shown.
    const QString job = cups.waitForJobFile(60000);
    QVERIFY2(!job.isEmpty(), qPrintable(cups.log()));
    const QStringList pages = testing::pdfLayoutPages(job);
    QCOMPARE(pages.size(), 2);
    const auto has = [](const QString& page, int line) {
        return page.contains(QRegularExpression(QStringLiteral("\\bLine %1\\b").arg(line)));
    };
    // Page 2 holds lines 54 to 106, page 4 lines 160 to 212: in page order, as chosen.
    QVERIFY2(has(pages.at(0), 54) && has(pages.at(0), 106), qPrintable(pages.at(0)));
    QVERIFY(!has(pages.at(0), 53) && !has(pages.at(0), 107));
    QVERIFY2(has(pages.at(1), 160) && has(pages.at(1), 212), qPrintable(pages.at(1)));
    QVERIFY(!has(pages.at(1), 159) && !has(pages.at(1), 213));
    // The notice and the notification are those of Print.
    QCOMPARE(builder.notifications.size(), 1);
    // As in the save test, the fixture's port replaces the local one before tearDown() and before
    // `ui` goes out of scope.
    installUi(&builder.ui);
    builder.tearDown();
    qputenv("CUPS_SERVER", previousServer);
}

void TestPreviewActions::accessibilityTree()
{
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.spinBox(pc::AcrossSpin)->setFocus();
    QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up);
    QTest::keyClick(window.spinBox(pc::DownSpin), Qt::Key_Up);
    QCOMPARE(window.pageGrid()->cellCount(), 4);
    // The names are collected from the window down, so each control has to be reachable through
    // the tree and not merely have a name.
    const QStringList names = accessibleNames(QAccessible::queryAccessibleInterface(&window));
    for (const char* name :
         {"Print this report", "Exit without printing the report",
          "Zoom in on a page of the report", "Save the report as a PDF file",
          "Find a text in the report", "Page", "Pages across", "Pages down", "Pages shown",
          "Zoom mode", "Pages", "Page 1 of 20", "Page 2 of 20", "Page 3 of 20", "Page 4 of 20"})
        QVERIFY2(names.contains(QLatin1String(name)),
                 qPrintable(QLatin1String(name) + QStringLiteral(" in ") +
                            names.join(QLatin1String(", "))));
    // The cells are where they are drawn, and only visible cells are children.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(window.pageGrid());
    QCOMPARE(grid->childCount(), 4);
    // Children count from 0, so this is the cell of page 3. Parent, index and position are checked
    // in both directions, as a screen reader may go either way.
    QAccessibleInterface* third = grid->child(2);
    QCOMPARE(third->parent(), grid);
    QCOMPARE(grid->indexOfChild(third), 2);
    // The accessible rectangle is in screen coordinates and the cell's is in those of the grid, so
    // only their sizes can be compared directly. The position is checked by asking childAt(),
    // which takes screen coordinates, for the rectangle's centre.
    QCOMPARE(third->rect().size(), window.pageGrid()->cell(2).rect.size());
    const QPoint centre = third->rect().center();
    QCOMPARE(grid->childAt(centre.x(), centre.y()), third);
    // The last block of 20 pages in a 3x3 grid: 19, 20 and seven hidden cells.
    QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up);
    QTest::keyClick(window.spinBox(pc::DownSpin), Qt::Key_Up);
    // The blocks of nine start at the pages 1, 10 and 19, so two steps lead to the last one.
    QTest::keyClick(&window, Qt::Key_PageDown);
    QTest::keyClick(&window, Qt::Key_PageDown);
    QCOMPARE(window.statusZone(2)->text(), QStringLiteral("Pages 19-20 of 20"));
    QCOMPARE(grid->childCount(), 2);
    QCOMPARE(grid->child(1)->text(QAccessible::Name), QStringLiteral("Page 20 of 20"));
    // Descriptions: the button's message, the spin box's message, the zone's text.
    QCOMPARE(window.button(pc::PrintButton)->accessibleDescription(),
             window.button(pc::PrintButton)->statusTip());
    QCOMPARE(window.spinBox(pc::PageSpin)->accessibleDescription(),
             QStringLiteral("Enter a page number from 1 to 20"));
    QCOMPARE(window.statusZone(2)->accessibleDescription(), window.statusZone(2)->text());
}

void TestPreviewActions::ctrlZoomAndRememberedView()
{
    // An earlier test may have left settings in the shared folder, and the check after the first
    // window relies on there being none.
    QFile::remove(PreviewWindow::settingsPath());
    {
        PreviewWindow window(m_pages);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Ctrl+plus steps to the next larger size (the order of sizes is tested in
        // tst_previewkeyboard).
        window.action(pc::NoZoomItem + int(Zoom::Percent100))->trigger();
        QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(window.statusZone(3)->text(), QStringLiteral("Zoom (200%)"));
        // Ctrl+wheel on the zoomed page steps on.
        QWheelEvent wheel(
            QPointF(20, 20), window.zoomView()->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
            QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.zoomView()->viewport(), &wheel);
        QCOMPARE(window.statusZone(3)->text(), QStringLiteral("Zoom (300%)"));
        QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(window.statusZone(3)->text(), QStringLiteral("Zoom (200%)"));
        // The wheel at the end of the zoomed page scrolls on into the next page, which becomes
        // current once it fills the view's upper quarter.
        QScrollBar* bar = window.zoomView()->verticalScrollBar();
        const int secondTop = int(window.zoomView()->pageTop(2));
        // Puts the lower edge of the view exactly at the top of page 2, so that page 1 alone is in
        // view and still current before the wheel turns.
        bar->setValue(secondTop - window.zoomView()->viewport()->height());
        QCOMPARE(window.state().CurrentPage, 1);
        // The limit of 50 turns ends the loop if the page never changes; the comparison below then
        // fails instead of the test hanging.
        for (int turn = 0; turn < 50 && window.state().CurrentPage == 1; ++turn) {
            QWheelEvent down(
                QPointF(20, 20), window.zoomView()->viewport()->mapToGlobal(QPointF(20, 20)),
                QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(window.zoomView()->viewport(), &down);
        }
        QCOMPARE(window.state().CurrentPage, 2);
        QVERIFY(bar->value() < secondTop); // scrolled there, not jumped to its top
        QCOMPARE(window.zoomView()->shownPages(), (QList<int>{1, 2}));
        window.close();
    }
    // Not asked to remember: the next preview starts as specified, and nothing was written.
    QVERIFY(!QFileInfo::exists(PreviewWindow::settingsPath()));
    {
        PreviewWindow window(m_pages);
        window.show();
        QCOMPARE(window.statusZone(3)->text(), QStringLiteral("No Zoom"));
        // Remembering is switched on before the grid changes. The window is then closed and
        // destroyed, so the next one can know the grid of 2 by 2 only from the settings file.
        window.action(pc::RememberViewItem)->trigger();
        QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up);
        QTest::keyClick(window.spinBox(pc::DownSpin), Qt::Key_Up);
        window.close();
    }
    // The path must lie in the folder that prepareWindowTest() set up, which shows that the user's
    // own settings are not touched.
    QVERIFY(PreviewWindow::settingsPath().startsWith(
        m_dir.filePath(QStringLiteral("config/colvane/"))));
    {
        PreviewWindow window(m_pages);
        // This window is never shown, so the remembered grid must already be in place when the
        // constructor returns.
        QCOMPARE(window.state().PagesAcross, 2);
        QCOMPARE(window.state().PagesDown, 2);
        QCOMPARE(window.statusZone(2)->text(), QStringLiteral("Pages 1-4 of 20"));
        QVERIFY(window.action(pc::RememberViewItem)->isChecked());
        window.action(pc::RememberViewItem)->trigger(); // off again
        window.close();
    }
    // With remembering switched off by the window before, this one must start with a single page
    // again although a grid had been stored.
    PreviewWindow window(m_pages);
    QCOMPARE(window.statusZone(2)->text(), QStringLiteral("Page 1 of 20"));
}

// The macro supplies main() with the QApplication that the widgets need. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPreviewActions)
#include "tst_previewactions.moc"
