// SPDX-License-Identifier: MIT
#include "preview/pages/zoompagewidget.h"

#include "engine/pagesearch.h"
#include "engine/renderer.h"
#include "preview/pages/magnifiercursor.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace colvane {

namespace {

// The page's context menu: Copy and Select None, both for a selection only.
void showPageMenu(ZoomPageWidget& page, const QPoint& globalPosition)
{
    QMenu menu(&page);
    menu.setAccessibleName(QStringLiteral("Page"));
    QAction* copy = menu.addAction(QStringLiteral("&Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!page.selectedTexts().isEmpty());
    QAction* none = menu.addAction(QStringLiteral("Select &None"));
    none->setEnabled(!page.selectedTexts().isEmpty());
    // Blocks until the menu closes and returns null when it is dismissed, in which case neither
    // branch below runs.
    const QAction* chosen = menu.exec(globalPosition);
    if (chosen == copy)
        page.copySelection();
    else if (chosen == none)
        page.selectTexts({});
}

} // namespace

ZoomPageWidget::ZoomPageWidget(QWidget* parent) : QWidget(parent)
{
    setCursor(magnifierCursor());
    // Qt then leaves out the background erase, so paintEvent() has to fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showPageMenu(*this, mapToGlobal(at)); });
}

void ZoomPageWidget::setPageFile(const QString& pageFile, int pageCount)
{
    // A failed read counts as shown too, so the same file is not tried again. The last condition
    // lets a first call through even if its arguments equal the members' initial values.
    if (pageFile == m_pageFile && pageCount == m_pageCount &&
        (m_haveDescription || !m_error.isEmpty()))
        return;
    m_pageFile = pageFile;
    m_pageCount = pageCount;
    // selectTexts() measures again only when the number of boxes differs from the number of texts,
    // so old boxes would pass for those of a new page with as many texts.
    m_textBoxesMm.clear();
    // The indexes refer to the old page's texts and must go before m_page is replaced. Listeners
    // are called while m_page still holds the old page.
    if (!m_selected.isEmpty()) {
        m_selected.clear();
        Q_EMIT selectionChanged();
    }
    const Result<PageDescription> page = readPageForDrawing(pageFile, pageCount);
    m_haveDescription = page.ok();
    m_page = page ? page.value() : PageDescription{};
    m_error = page ? QString() : page.error();
    update();
}

void ZoomPageWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.fillRect(event->rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_haveDescription) {
        // The page is scaled to the whole widget, not to the exposed part; the clip set above
        // limits what is drawn.
        renderPage(painter, m_page, QRectF(rect()));
        drawHighlights(painter, m_highlights, m_page.paperMm, QRectF(rect()));
        if (!m_selected.isEmpty()) {
            QColor selection = palette().color(QPalette::Highlight);
            // 90 of 255 is about a third opaque, so the text stays readable under the colour.
            selection.setAlpha(90);
            for (int text : m_selected)
                painter.fillRect(boxInWidget(m_textBoxesMm.value(text)), selection);
        }
        if (m_dragging) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width
            // and height, hence the smaller size: a band 10 pixels wide covers columns 0 to 9.
            painter.drawRect(m_band.normalized().adjusted(0, 0, -1, -1));
        }
    } else if (!m_error.isEmpty()) {
        painter.setPen(Qt::darkRed);
        painter.drawText(rect().adjusted(8, 8, -8, -8),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("This page cannot be shown: %1").arg(m_error));
    }
}

void ZoomPageWidget::setHighlights(const QList<PageHighlight>& highlights)
{
    if (highlights == m_highlights)
        return;
    m_highlights = highlights;
    update();
}

// Scales each axis by itself. With paper of 210 x 297 mm in a widget of 420 x 594 pixels both
// factors are 2, and a box at (10, 20) of 50 x 5 mm lands at (20, 40) with 100 x 10 pixels. The
// test for empty paper also prevents a division by zero.
QRectF ZoomPageWidget::boxInWidget(const QRectF& boxMm) const
{
    if (!m_haveDescription || m_page.paperMm.isEmpty())
        return {};
    const double sx = width() / m_page.paperMm.width();
    const double sy = height() / m_page.paperMm.height();
    return QRectF(boxMm.left() * sx, boxMm.top() * sy, boxMm.width() * sx, boxMm.height() * sy);
}

void ZoomPageWidget::selectTexts(const QRectF& rect)
{
    QList<int> selected;
    if (m_haveDescription && !rect.isEmpty()) {
        // Boxes are kept in millimetres, so they stay valid when the widget is resized and need
        // measuring only once per page.
        if (m_textBoxesMm.size() != m_page.texts.size()) {
            m_textBoxesMm.clear();
            // A match from offset 0 over the text's full length makes matchBoxMm() give the box of
            // the whole text.
            for (int i = 0; i < m_page.texts.size(); ++i)
                m_textBoxesMm << matchBoxMm(m_page,
                                            TextMatch{i, 0, int(m_page.texts.at(i).text.size())});
        }
        for (int i = 0; i < m_page.texts.size(); ++i) {
            // Blank texts would add only empty pieces between the separators of the copied text.
            if (m_page.texts.at(i).text.trimmed().isEmpty())
                continue;
            if (boxInWidget(m_textBoxesMm.at(i)).intersects(rect))
                selected << i;
        }
    }
    // Both lists are in ascending index order, so they compare directly. A drag that moves on
    // without touching other texts causes no signal here.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    Q_EMIT selectionChanged();
}

QString ZoomPageWidget::selectedText() const
{
    // Without this match in size the indexes could not be used with at() on the boxes below.
    if (m_selected.isEmpty() || m_textBoxesMm.size() != m_page.texts.size())
        return {};
    // Reading order: by lines from the top (texts whose middles lie within half a line of
    // each other share a line), left to right on a line.
    QList<int> order = m_selected;
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        const QRectF& ra = m_textBoxesMm.at(a);
        const QRectF& rb = m_textBoxesMm.at(b);
        const double tolerance = std::min(ra.height(), rb.height()) / 2;
        if (std::abs(ra.center().y() - rb.center().y()) > tolerance)
            return ra.center().y() < rb.center().y();
        return ra.left() < rb.left();
    });
    QString out;
    for (int i = 0; i < order.size(); ++i) {
        if (i > 0) {
            const QRectF& previous = m_textBoxesMm.at(order.at(i - 1));
            const QRectF& box = m_textBoxesMm.at(order.at(i));
            const double tolerance = std::min(previous.height(), box.height()) / 2;
            // With boxes 4 mm high the tolerance is 2 mm: middles at 10 and 11 mm are joined by a
            // tab, middles at 10 and 15 mm by a line break.
            out += std::abs(previous.center().y() - box.center().y()) > tolerance
                       ? QLatin1Char('\n')
                       : QLatin1Char('\t');
        }
        out += m_page.texts.at(order.at(i)).text.trimmed();
    }
    return out;
}

bool ZoomPageWidget::copySelection() const
{
    const QString text = selectedText();
    // Returning here leaves the clipboard's present content alone when there is nothing to copy.
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void ZoomPageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        // A press is neither click nor drag yet: mouseMoveEvent() turns it into a drag once it has
        // gone far enough, and otherwise the release counts as a click.
        m_pressed = true;
        m_dragging = false;
        m_pressAt = event->position().toPoint();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZoomPageWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // With a start distance of 10, a move by (6, 3) adds up to 9 and is still a click. Once
    // dragging, the test is skipped, so returning to the starting point does not turn the drag
    // back into a click.
    if (!m_dragging && (at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    setCursor(Qt::IBeamCursor);
    // The old band's area must be marked before m_band is overwritten, or its outline would stay
    // on screen. The margin of 2 pixels covers the outline.
    update(m_band.normalized().adjusted(-2, -2, 2, 2));
    m_band = QRect(m_pressAt, at).normalized();
    update(m_band.adjusted(-2, -2, 2, 2));
    // Selects on every move, so the marked texts and selectionChanged() follow the band while the
    // button is still down.
    selectTexts(QRectF(m_band));
    event->accept();
}

void ZoomPageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    m_pressed = false;
    if (m_dragging) {
        // Cleared so that the repaint requested below leaves out the band. The selection stays,
        // and no clicked() is sent for a drag.
        m_dragging = false;
        setCursor(magnifierCursor());
        update(m_band.adjusted(-2, -2, 2, 2));
        return;
    }
    // A click: back to the pages (possibly deleting this widget later).
    Q_EMIT clicked();
}

} // namespace colvane
