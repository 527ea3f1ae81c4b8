// SPDX-License-Identifier: MIT
#pragma once
// The browse window's list: a table model over MYKOVO's InvoiceQueue (read only, never
// owned) whose cells are the record fields through the column pictures, and the delegate
// that draws them with the list format's alignment, indents (window units) and right
// border lines.
#include "app/invoicerecord.h"
#include "ui/listformat.h"
#include "ui/widgets/windowunits.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStyledItemDelegate>

namespace colvane {

class InvoiceListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    InvoiceListModel(const QList<InvoiceRecord>* queue, QList<ListColumn> columns,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Shows the queue as it is now (after filling, after a report run). The view learns of
    // added records only here.
    void redisplay();

    const ListColumn& column(int index) const { return m_columns.at(index); }

private:
    const QList<InvoiceRecord>* m_queue;
    QList<ListColumn> m_columns;
    int m_shownRows = 0; // rows the view knows of; the queue may have grown since
};

class ListColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ListColumnDelegate(QList<ListColumn> columns, const WindowUnits& units,
                       QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QList<ListColumn> m_columns;
    WindowUnits m_units;
};

} // namespace colvane
