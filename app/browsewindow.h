// SPDX-License-Identifier: MIT
#pragma once
// MYWIN, the invoice browse window, built from its form: a fixed-size window with a tab
// sheet, the list over MYKOVO's InvoiceQueue and a row of buttons; "Print 1" and
// "Print 2-NoIni" run the demonstration reports through the Demo it is given (not owned,
// must outlive the window). Control geometry is in window units of the window's font.
// While a run is under way the window takes no input (clicks, keys, closing); the
// dialogs and the preview of the run take it. MYKOVO lives in app/mykovo.h.
#include "ui/widgets/windowunits.h"
#include "ui/windowform.h"

#include <QDialog>
#include <QMap>

class QAbstractButton;
class QTabWidget;
class QTreeView;

namespace colvane {

class Demo;
class InvoiceListModel;

class BrowseWindow : public QDialog
{
    Q_OBJECT
public:
    BrowseWindow(const WindowForm& form, Demo& demo, QWidget* parent = nullptr);
    ~BrowseWindow() override;

    // Shows the window, fills InvoiceQueue (FillInvoices, which seeds the INI file), shows
    // the rows and puts the focus on the list.
    void openAndFill();
    // Shows every control from its source again (after filling, after a report run).
    void redisplay();

    QTreeView* list() const { return m_list; }
    QTabWidget* sheet() const { return m_sheet; }
    // The button with control number `number`, or null.
    QAbstractButton* button(int number) const { return m_buttons.value(number); }
    const WindowUnits& units() const { return m_units; }
    // True while a report run started from this window is under way.
    bool isRunning() const { return m_running; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createList(const WindowFormControl& control);
    void createButton(const WindowFormControl& control, QWidget* parent);
    void placeTabControls();
    void accepted(int controlNumber);

    WindowForm m_form;
    Demo& m_demo;
    WindowUnits m_units;
    QTreeView* m_list = nullptr;
    InvoiceListModel* m_model = nullptr;
    QTabWidget* m_sheet = nullptr;
    QMap<int, QAbstractButton*> m_buttons;
    QMap<int, QWidget*> m_tabs;             // tab control number -> its page
    QList<QPair<QWidget*, QRect>> m_onTabs; // controls of a tab with their window-unit rect
    bool m_running = false;
};

// The font of the browse window: the form's typeface, size and weight.
QFont browseWindowFont(const WindowForm& form);

} // namespace colvane
