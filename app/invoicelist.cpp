// SPDX-License-Identifier: MIT
#include "app/invoicelist.h"

#include "platform/pictures.h"

#include <QApplication>
#include <QPainter>

namespace colvane {

namespace {
// The value of the record's field that column `index` shows, as text.
QString fieldText(const InvoiceRecord& record, int index)
{
    // The order of the columns in the list format decides which field each one shows. A fifth
    // column would stay empty.
    switch (index) {
    case 0:
        return record.InvoiceNo;
    case 1:
        // Numbers leave here as plain digits; data applies the column's picture to them.
        return QString::number(record.ReconDate);
    case 2:
        return QString::number(record.Amount);
    case 3:
        return record.Hidden;
    default:
        return {};
    }
}

Qt::Alignment qtAlignment(ListAlign align)
{
    switch (align) {
    case ListAlign::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case ListAlign::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    // Qt has no decimal alignment, so right is the nearest answer for the model; the delegate
    // lines up the points itself.
    case ListAlign::Right:
    case ListAlign::Decimal:
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    // Reached only by a value outside the enumeration.
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Works on its own copy, so the record keeps its padding. Text of blanks only becomes empty.
QString withoutTrailingBlanks(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}
} // namespace

// The queue is read right here, so it must not be null, and it has to outlive the model.
InvoiceListModel::InvoiceListModel(const QList<InvoiceRecord>* queue, QList<ListColumn> columns,
                                   QObject* parent)
    : QAbstractTableModel(parent), m_queue(queue), m_columns(std::move(columns)),
      m_shownRows(int(queue->size()))
{
}

int InvoiceListModel::rowCount(const QModelIndex& parent) const
{
    // Reports the rows announced to the view, not the queue's present size; otherwise rows would
    // appear without the signals a view relies on. Cells have no children, hence 0 below a valid
    // parent.
    return parent.isValid() ? 0 : m_shownRows;
}

int InvoiceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant InvoiceListModel::data(const QModelIndex& index, int role) const
{
    // Both row limits are needed: the queue may have become shorter than what the view was told,
    // and reading past its end must not happen.
    if (!index.isValid() || index.row() >= m_shownRows || index.row() >= m_queue->size() ||
        index.column() >= m_columns.size())
        return {};
    const ListColumn& column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Padding is removed after the picture is applied; left in, it would push right-aligned
        // and centred text to the left.
        return withoutTrailingBlanks(
            formatPicture(column.picture, fieldText(m_queue->at(index.row()), index.column())));
    case Qt::TextAlignmentRole:
        return int(qtAlignment(column.align));
    default:
        return {};
    }
}

QVariant InvoiceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).heading;
    case Qt::TextAlignmentRole:
        return int(qtAlignment(m_columns.at(section).headingAlign));
    default:
        return {};
    }
}

void InvoiceListModel::redisplay()
{
    // Same number of rows: the cells are shown again and selection and scrolling stay.
    if (m_shownRows == m_queue->size()) {
        // Without rows there is no valid first or last cell to name in the signal.
        if (m_shownRows > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_shownRows - 1, columnCount() - 1));
        return;
    }
    // The row count may change only between the two reset calls. A reset drops the selection,
    // which is why it is kept for a changed count, such as 0 to 10 after filling.
    beginResetModel();
    m_shownRows = int(m_queue->size());
    endResetModel();
}

ListColumnDelegate::ListColumnDelegate(QList<ListColumn> columns, const WindowUnits& units,
                                       QObject* parent)
    : QStyledItemDelegate(parent), m_columns(std::move(columns)), m_units(units)
{
}

void ListColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is taken out before the style draws the cell, leaving it the background, selection
    // and focus; the text is then drawn below with the column's own indent.
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // An index beyond the known columns is drawn with a default column instead of reading outside
    // the list.
    const ListColumn column =
        index.column() < m_columns.size() ? m_columns.at(index.column()) : ListColumn{};
    const int indentPx = m_units.toPixelsX(column.indentUnits);
    QRect box = opt.rect;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    switch (column.align) {
    case ListAlign::Left:
        box.setLeft(box.left() + indentPx);
        flags |= Qt::AlignLeft;
        break;
    case ListAlign::Center:
        // The whole box moves, so centred text shifts by the full indent rather than half of it.
        box.translate(indentPx, 0);
        flags |= Qt::AlignHCenter;
        break;
    case ListAlign::Right:
        box.setRight(box.right() - indentPx);
        flags |= Qt::AlignRight;
        break;
    case ListAlign::Decimal: {
        // The decimal point stands indentPx from the right edge; digits without a point end
        // there, as the point would follow them.
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        // With a right edge at 200, an indent of 30 and ".50" 18 pixels wide, the box ends at 188
        // and the point starts near 170. A text without a point has its box end at 170, so whole
        // digits line up.
        const int fractionPx = point < 0 ? 0 : opt.fontMetrics.horizontalAdvance(text.mid(point));
        box.setRight(box.right() - indentPx + fractionPx);
        flags |= Qt::AlignRight;
        break;
    }
    }

    // The view uses one painter for many cells, so font and pen are put back afterwards.
    painter->save();
    painter->setFont(opt.font);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(
        opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                          selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(box, flags, text);
    // Drawn along the cell's own rectangle, not the shifted text box, so the line is unbroken from
    // row to row.
    if (column.rightBorder) {
        painter->setPen(opt.palette.color(QPalette::Mid));
        painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    }
    painter->restore();
}

} // namespace colvane
