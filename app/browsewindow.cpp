// SPDX-License-Identifier: MIT
#include "app/browsewindow.h"

#include "app/demoruns.h"
#include "app/invoicelist.h"
#include "app/quillicon.h"
#include "ui/widgets/qtuiport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

namespace colvane {

namespace {
// Swallows the user's input to one window (and the widgets in it) while it lives; other
// windows, such as the dialogs and the preview of a run, get theirs as usual.
class InputBlock : public QObject
{
public:
    // Installed on the application because input goes straight to the child widget under the mouse
    // or with the focus; a filter on the window alone would not see it.
    explicit InputBlock(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~InputBlock() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget test also makes the cast below valid, since an application filter receives
        // events for objects of other kinds too.
        if (!isUserInput(event->type()) || !watched->isWidgetType())
            return false;
        // A dialog is its own top-level window even when this window is its parent, so its input
        // passes.
        return static_cast<QWidget*>(watched)->window() == m_window;
    }

private:
    static bool isUserInput(QEvent::Type type)
    {
        // Painting, resizing and timers are not listed, so the blocked window keeps drawing
        // itself. Close is not listed either; closeEvent deals with it.
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    // Only compared, never dereferenced, so the filter does not depend on the window still
    // existing.
    QWidget* m_window;
};
} // namespace

QFont browseWindowFont(const WindowForm& form)
{
    return formFont(form);
}

// The units come from the same font that is set on the window below, which keeps control geometry
// in proportion to the text.
BrowseWindow::BrowseWindow(const WindowForm& form, Demo& demo, QWidget* parent)
    : QDialog(parent), m_form(form), m_demo(demo), m_units(browseWindowFont(form))
{
    setObjectName(QStringLiteral("MYWIN"));
    // With CustomizeWindowHint Qt adds no title bar parts of its own, so the window gets just the
    // ones named here and below.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (form.maximizeBox)
        flags |= Qt::WindowMaximizeButtonHint;
    if (!form.resizable)
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags(flags);
    setWindowTitle(form.title);
    setWindowIcon(quillIcon());
    setFont(browseWindowFont(form));
    setSizeGripEnabled(false);
    const QSize clientPx = m_units.toPixels(form.clientUnits);
    if (form.resizable)
        resize(clientPx);
    else
        setFixedSize(clientPx);

    // In creation order, which is also the tab order.
    QList<QWidget*> inFront;
    // The order of the form matters: a tab is skipped unless its sheet came earlier, and a button
    // whose tab has not been created yet lands on the window instead. Other kinds create nothing.
    for (const WindowFormControl& control : m_form.controls) {
        if (control.kind == QLatin1String("list")) {
            createList(control);
            inFront.append(m_list);
        } else if (control.kind == QLatin1String("sheet")) {
            m_sheet = new QTabWidget(this);
            m_sheet->setObjectName(QStringLiteral("control%1").arg(control.number));
            m_sheet->setGeometry(m_units.toPixels(control.rectUnits));
        } else if (control.kind == QLatin1String("tab") && m_sheet) {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("control%1").arg(control.number));
            m_sheet->addTab(page, control.text);
            // The sheet moves and sizes its pages itself; watching the page lets eventFilter place
            // its buttons again each time.
            page->installEventFilter(this);
            m_tabs.insert(control.number, page);
        } else if (control.kind == QLatin1String("button")) {
            QWidget* page = m_tabs.value(control.parent);
            createButton(control, page ? page : this);
            if (!page)
                inFront.append(m_buttons.value(control.number));
        }
    }
    // Controls of the window lying over the sheet are drawn in front of it.
    for (QWidget* w : inFront)
        w->raise();
    // A first placement with the page geometry known so far; later moves and resizes of a page
    // repeat it.
    placeTabControls();
}

BrowseWindow::~BrowseWindow() = default;

void BrowseWindow::createList(const WindowFormControl& control)
{
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("control%1").arg(control.number));
    m_list->setGeometry(m_units.toPixels(control.rectUnits));
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setStatusTip(QStringLiteral("Browsing Records"));
    m_list->setAccessibleName(QStringLiteral("Invoices"));
    m_list->setAccessibleDescription(m_list->statusTip());
    // The model reads the Demo's queue in place, without a copy. Model and delegate get the list
    // as parent because a view does not take ownership of either.
    m_model = new InvoiceListModel(&m_demo.InvoiceQueue, control.columns, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ListColumnDelegate(control.columns, m_units, m_list));
    QHeaderView* header = m_list->header();
    // Stretching would override the width the form gives the last column.
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // The header has sections only after setModel, so the modes and widths must be set after it.
    // Fixed columns still accept resizeSection; the mode only stops the user from dragging them.
    for (int i = 0; i < control.columns.size(); ++i) {
        const ListColumn& column = control.columns.at(i);
        header->setSectionResizeMode(i, column.resizable ? QHeaderView::Interactive
                                                         : QHeaderView::Fixed);
        header->resizeSection(i, m_units.toPixelsX(column.widthUnits));
    }
}

void BrowseWindow::createButton(const WindowFormControl& control, QWidget* parent)
{
    auto* button = new QPushButton(control.text, parent);
    button->setObjectName(QStringLiteral("control%1").arg(control.number));
    if (control.icon == QLatin1String("printer"))
        button->setIcon(printerIcon());
    if (control.isDefault)
        button->setDefault(true);
    // Coordinates on the window can be used at once. Those on a tab need the page's offset, so
    // widget and rectangle are kept for placeTabControls.
    if (parent == this)
        button->setGeometry(m_units.toPixels(control.rectUnits));
    else
        m_onTabs.append({button, control.rectUnits});
    // The number is copied because the lambda outlives the control reference.
    const int number = control.number;
    connect(button, &QPushButton::clicked, this, [this, number] { accepted(number); });
    m_buttons.insert(control.number, button);
}

void BrowseWindow::placeTabControls()
{
    // Tab controls are given in the window's client coordinates; their page sits inside
    // the sheet, so they are placed relative to the page wherever the sheet put it.
    for (const auto& [widget, rectUnits] : m_onTabs) {
        QWidget* page = widget->parentWidget();
        const QRect windowRect = m_units.toPixels(rectUnits);
        // With a page at (4, 24) in the window, a button at window pixel (10, 40) goes to (6, 16)
        // on the page.
        const QPoint topLeft = page->mapFrom(this, windowRect.topLeft());
        widget->setGeometry(QRect(topLeft, windowRect.size()));
    }
}

bool BrowseWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Placing the buttons does not move the page, so this does not trigger itself. The event is
    // passed on and still reaches the page.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        m_tabs.values().contains(qobject_cast<QWidget*>(watched)))
        placeTabControls();
    return QDialog::eventFilter(watched, event);
}

void BrowseWindow::keyPressEvent(QKeyEvent* event)
{
    // Only the close box, the system menu and Alt+F4 close the window; Escape does not.
    if (event->matches(QKeySequence::Cancel)) {
        // Returning here keeps the key from QDialog, whose own handler would reject the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BrowseWindow::closeEvent(QCloseEvent* event)
{
    // A run under way holds the window open; it closes once the run has ended.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void BrowseWindow::changeEvent(QEvent* event)
{
    // While a run is under way activation changes are left alone; accepted redisplays once at its
    // end.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_running)
        redisplay();
    QDialog::changeEvent(event);
}

void BrowseWindow::redisplay()
{
    // A form without a list leaves the model null.
    if (!m_model)
        return;
    m_model->redisplay();
}

void BrowseWindow::openAndFill()
{
    // FillInvoices appends, so this is meant for one call per Demo: a second would take the list
    // from 10 rows to 20.
    show();
    m_demo.FillInvoices();
    redisplay();
    if (m_list)
        m_list->setFocus();
}

void BrowseWindow::accepted(int controlNumber)
{
    // One report run at a time: a click that arrives while a run is under way is ignored.
    if (m_running)
        return;
    // Buttons are tied to runs by control number: 5 and 6 in the form start one, any other number
    // does nothing.
    void (Demo::*routine)() = nullptr;
    if (controlNumber == 5)
        routine = &Demo::PrintWithIni;
    else if (controlNumber == 6)
        routine = &Demo::PrintHardcoded;
    if (!routine)
        return;
    // Becomes null if the window is destroyed during the run; after that no member may be touched.
    QPointer<BrowseWindow> self(this);
    m_running = true;
    {
        // The inner scope removes the filter as soon as the run returns, before the check on the
        // window, so input is free again even if the window is gone.
        const InputBlock noInput(this);
        (m_demo.*routine)();
    }
    if (!self)
        return;
    // Cleared before activateWindow so that the activation change it causes is handled as usual.
    m_running = false;
    redisplay();
    activateWindow();
}

} // namespace colvane
