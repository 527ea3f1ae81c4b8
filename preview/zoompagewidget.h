#pragma once
// The single-page view's picture: one page drawn at its display size (the widget's size, in
// device-independent pixels) from the top-left corner, inside the zoom view's scroll area.
// The page file is read once per page shown and its description kept; each paint renders
// only the exposed area. A left click is reported as clicked().
#include "engine/pagefile.h"
#include "preview/highlight.h"

#include <QWidget>

namespace colvane {

class ZoomPageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZoomPageWidget(QWidget* parent = nullptr);

    // Shows `pageFile` (read now if it is not the file already shown).
    void setPageFile(const QString& pageFile);
    QString pageFile() const { return m_pageFile; }
    // The error of the last read, empty when the page was read.
    QString error() const { return m_error; }
    // Find matches to mark on the page shown.
    void setHighlights(const QList<PageHighlight>& highlights);
    const QList<PageHighlight>& highlights() const { return m_highlights; }
    // Where the sheet's form millimetres lie in the widget (for scrolling a match into view).
    QRectF boxInWidget(const QRectF& boxMm) const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_pageFile;
    bool m_haveDescription = false;
    PageDescription m_page;
    QString m_error;
    QList<PageHighlight> m_highlights;
};

} // namespace colvane
