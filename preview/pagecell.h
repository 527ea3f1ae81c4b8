#pragma once
// One cell of the multi-page view: a framed white box (black border, white fill) with its
// page's picture scaled into it. The picture comes from the thumbnail renderer; until it is
// ready the cell shows its last picture of the same page stretched, or plain white.
// Geometry is device-independent pixels; a left click is reported as clicked(index).
#include "preview/pageimagecache.h"

#include <QImage>
#include <QWidget>

namespace colvane {

class PageCell : public QWidget
{
    Q_OBJECT

public:
    PageCell(int cellIndex, QWidget* parent);

    int cellIndex() const { return m_cellIndex; }
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int pageNumber);
    // The key of the picture this cell wants at its current size.
    PageImageKey wantedKey() const;
    // Offers a rendered picture; taken when it is this cell's page at its current size.
    void offerImage(const PageImageKey& key, const QImage& image);
    bool hasWantedImage() const { return m_imageKey == wantedKey() && !m_image.isNull(); }

Q_SIGNALS:
    void clicked(int cellIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_cellIndex;
    int m_pageNumber = 0;
    QImage m_image;
    PageImageKey m_imageKey;
};

} // namespace colvane
