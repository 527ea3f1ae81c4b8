// SPDX-License-Identifier: MIT
#pragma once
// PREVIEW:WINDOW, the print-preview window over a page queue. It holds one PreviewState,
// turns every event into a model call, and shows the PreviewView that Refresh returns:
// framed cells (pictures drawn by the thumbnail renderer off the UI thread) or the zoom view,
// the pages stacked and scrolled continuously, the current page following the scroll. Construction
// does not block, so tests drive it directly; REPORTPREVIEW shows it modally. Geometry comes from
// :/forms/preview.json in window units. The queue must outlive the window; the window never changes
// it.
#include "platform/pagequeue.h"
#include "platform/printchoices.h"
#include "preview/model/findresults.h"
#include "preview/model/previewmodel.h"
#include "preview/output/pageoutput.h"
#include "ui/uiport.h"
#include "ui/widgets/windowunits.h"

#include <QHash>
#include <QMainWindow>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QProgressDialog;
class QWheelEvent;

namespace colvane {

class FindBar;
class PageGrid;
class PageSearch;
struct PageOutputChoice;
class PreviewSpinBox;
class ThumbnailRenderer;
class ZoomPageWidget;
class ZoomView;
struct PageImageKey;

class PreviewWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit PreviewWindow(const PageQueue& queue, QWidget* parent = nullptr);
    // `request`: what a PDF saved from the window is titled after.
    PreviewWindow(const PageQueue& queue, PreviewRequest request, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    const PreviewState& state() const { return m_state; }
    const PreviewView& view() const { return m_view; }
    // PreviewOutcome as this window gives it: 1 after Print, 2 otherwise.
    qint32 outcome() const { return previewOutcome(m_state); }
    bool isFinished() const { return m_finished; }
    const WindowUnits& units() const { return m_units; }

    // The controls, by their numbers (nullptr when the number names no such control).
    QAction* action(int control) const { return m_actions.value(control); }
    QMenu* menu(int control) const { return m_menus.value(control); }
    QAbstractButton* button(int control) const { return m_buttons.value(control); }
    PreviewSpinBox* spinBox(int control) const { return m_spinBoxes.value(control); }
    QLabel* statusZone(int zone) const;               // zones 2 and 3
    QLabel* pageTotal() const { return m_pageTotal; } // "of 12", right of the page box
    // How far the toolbar's controls right of the page box stand from their form places.
    int toolbarShiftUnits() const { return m_toolbarShiftUnits; }
    PageGrid* pageGrid() const { return m_pageArea; }
    ZoomView* zoomView() const { return m_zoomView; }
    // The current page's widget in the zoom view (nullptr in the multi-page view).
    ZoomPageWidget* zoomPage() const;
    ThumbnailRenderer* thumbnails() const { return m_thumbnails.get(); }
    // True in the multi-page view when every visible cell shows its page at its current size.
    // Invokable by name, for tools that see the window only through its meta-object.
    Q_INVOKABLE bool cellsComplete() const;

    // The zoom popup as it would open now (built from its definition text).
    std::unique_ptr<QMenu> createZoomPopup();

    // Find: the bar, the matches, and the worker that searches the page files.
    FindBar* findBar() const { return m_findBar; }
    const FindResults& findResults() const { return m_find; }
    PageSearch* pageSearch() const { return m_search.get(); }
    void openFind();
    void findNext();
    void findPrevious();

    // Save as PDF and export as images, as the dialogs start them: on a worker thread with
    // progress and Cancel; returns when done. Neither prints, closes or changes the outcome.
    PageOutputResult savePdf(const PageOutputChoice& choice);
    PageOutputResult exportImages(const PageOutputChoice& choice);
    // The dialogs of "Save as PDF...", "Export page as image..." and "Print...".
    void saveAsPdfDialog();
    void exportImageDialog();
    void printRangeDialog();
    // The file Save as PDF proposes: the first free "<procedure name>.pdf" of the current
    // folder ("report.pdf" for a run without a name).
    QString suggestedPdfPath() const;
    // The progress window of a save or an export, titled `title`; `label` takes the page
    // and the page count ("Saving page %1 of %2").
    std::unique_ptr<QProgressDialog> createOutputProgress(const QString& title,
                                                          const QString& label);
    // What "Print..." chose (pages, copies); none after the plain Print or Exit.
    const std::optional<PrintChoices>& printChoices() const { return m_printChoices; }

    // Ctrl+wheel and Ctrl+plus/minus: the mode of the next larger (direction > 0) or next
    // smaller magnification than the one shown, No Zoom's cells and Page Width included.
    void zoomStep(int direction);
    // Where the window keeps its grid and zoom when the user asked it to remember them.
    static QString settingsPath();

Q_SIGNALS:
    void finished(); // the window closed; outcome() is final
    void viewRefreshed();
    void cellsCompleted(); // every visible cell shows its page
    void findUpdated();    // matches, the current match or the find's state changed

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar(QWidget* toolbar);
    void buildStatusBar();
    void installKeys();
    void escapePressed();
    void applyOpeningStates();
    void measurePageOne(int& naturalWidth, int& naturalHeight);

    void handle(PreviewCommand command);
    void refresh();
    PreviewArea currentArea() const;
    void applyView();
    void applyCells();
    void applyZoomView();
    void requestThumbnails();
    void onPageReady(const PageImageKey& key, const QImage& image);
    void showZoomPopup();
    void onSpinStepped(int control, int value);
    void onSpinEntry(int control, int typed);

    void buildExtras();
    void describeForAccessibility();
    void restoreRememberedView();
    void rememberView() const;
    void startFind();
    void onFound(const QList<FindHit>& hits, int searchedUpTo);
    void onFindFinished();
    void showCurrentMatch();
    void updateHighlights();
    void measureMatches(int page); // the boxes of the matches on `page`, once
    PageOutputResult runOutput(const QString& title, const QString& label,
                               const std::function<PageOutputResult(const PageProgress&)>& work);
    bool wheelOnZoomView(QWheelEvent* event);
    void onZoomScrolled(int page);

    const PageQueue& m_queue;
    const PreviewRequest m_request;
    QFont m_font;
    WindowUnits m_units;
    PreviewState m_state;
    PreviewView m_view;
    bool m_finished = false;
    bool m_refreshing = false;
    bool m_refreshPending = false;

    QWidget* m_client = nullptr; // toolbar and page area; the area Refresh lays out
    QWidget* m_toolbar = nullptr;
    PageGrid* m_pageArea = nullptr; // below the toolbar: the cells, or under the zoom view
    QHash<int, QAction*> m_actions;
    QHash<int, QMenu*> m_menus;
    QHash<int, QAbstractButton*> m_buttons;
    QHash<int, PreviewSpinBox*> m_spinBoxes;
    QLabel* m_pageTotal = nullptr;
    int m_toolbarShiftUnits = 0; // what the page total moves the later toolbar controls by
    QLabel* m_pageZone = nullptr;
    QLabel* m_zoomZone = nullptr;
    ZoomView* m_zoomView = nullptr;
    std::unique_ptr<ThumbnailRenderer> m_thumbnails;

    FindBar* m_findBar = nullptr;
    std::unique_ptr<PageSearch> m_search;
    FindResults m_find;
    QSizeF m_paperMm;
    std::optional<PrintChoices> m_printChoices;
    bool m_outputRunning = false;
};

} // namespace colvane
