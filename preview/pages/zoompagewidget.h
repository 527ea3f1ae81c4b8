// SPDX-License-Identifier: MIT
#pragma once
// The single-page view's picture: one page drawn at its display size (the widget's size, in
// device-independent pixels) from the top-left corner, inside the zoom view's scroll area.
// The page file is read once per page shown and its description kept; each paint renders
// only the exposed area. A left click (press and release without moving) is reported as
// clicked(); a left drag selects the texts whose boxes the dragged rectangle touches, which
// selectedText() gives in reading order (top to bottom; on one line left to right, a tab
// between texts) for Ctrl+C and the context menu's Copy.
#include "engine/pagefile.h"
#include "preview/pages/highlight.h"

#include <QWidget>

namespace colvane {

class ZoomPageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZoomPageWidget(QWidget* parent = nullptr);

    // Shows `pageFile`, a page of a report of `pageCount` pages (its page-count texts are
    // drawn with that count); read now if it is not the file already shown.
    void setPageFile(const QString& pageFile, int pageCount);
    QString pageFile() const { return m_pageFile; }
    // The error of the last read, empty when the page was read.
    QString error() const { return m_error; }
    // The page as it is drawn (page-count texts resolved); empty when it could not be read.
    const PageDescription& page() const { return m_page; }
    // Find matches to mark on the page shown.
    void setHighlights(const QList<PageHighlight>& highlights);
    const QList<PageHighlight>& highlights() const { return m_highlights; }
    // Where the sheet's form millimetres lie in the widget (for scrolling a match into view).
    QRectF boxInWidget(const QRectF& boxMm) const;

    // Selects the texts touched by `rect` (widget coordinates); an empty rect selects none.
    void selectTexts(const QRectF& rect);
    QList<int> selectedTexts() const { return m_selected; } // indexes into the page's texts
    QString selectedText() const;
    // Puts selectedText() on the clipboard; false when nothing is selected.
    bool copySelection() const;

Q_SIGNALS:
    void clicked();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_pageFile;
    int m_pageCount = 0;
    bool m_haveDescription = false;
    PageDescription m_page;
    QString m_error;
    QList<PageHighlight> m_highlights;
    QList<QRectF> m_textBoxesMm; // each text's box, measured once per page on the first drag
    QList<int> m_selected;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
    QRect m_band; // the dragged rectangle while dragging
};

} // namespace colvane
