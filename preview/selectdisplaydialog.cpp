/*
 * Shows a modal dialog with two spin boxes bound to the caller's two counts. SELECTDISPLAY() runs
 * it; the constructor builds it from the select form, with built-in positions, ranges and texts
 * for what the form lacks. A changed box writes to its variable at once, not when the dialog is
 * accepted, and the result of exec() is not used.
 */
#include "preview/selectdisplaydialog.h"

#include "preview/previewform.h"
#include "ui/widgets/windowunits.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>

namespace colvane {

namespace {

enum : int { PagesGroup = 1, AcrossSpinControl = 2, DownSpinControl = 3, OkControl = 4 };

// The lambda keeps a reference, so the variable must outlive the spin box. The box is filled
// before the connection is made, so filling it writes nothing back.
QSpinBox* boundSpinBox(QWidget* parent, const QRect& geometry, qint32& variable, int low, int high)
{
    auto* spin = new QSpinBox(parent);
    spin->setGeometry(geometry);
    spin->setRange(low, high);
    spin->setSingleStep(1);
    // Without keyboard tracking, typing 10 gives one change to 10 when the entry is finished, not
    // a change to 1 first.
    spin->setKeyboardTracking(false);
    spin->setValue(std::clamp(int(variable), low, high));
    QObject::connect(spin, &QSpinBox::valueChanged, parent,
                     [&variable](int value) { variable = value; });
    return spin;
}

} // namespace

SelectDisplayDialog::SelectDisplayDialog(qint32& pagesAcross, qint32& pagesDown, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    const WindowForm& form = selectWindowForm();
    const QFont font =
        windowFont(form.fontFamily.isEmpty() ? QStringLiteral("MS Sans Serif") : form.fontFamily,
                   form.fontPointSize);
    setFont(font);
    const WindowUnits units(font);
    setWindowTitle(form.title.isEmpty() ? QStringLiteral("Change the Report Display") : form.title);

    // Groups first so that the spin boxes lie above them; all positions are the window's.
    for (const WindowFormControl& c : form.controls) {
        if (c.kind != QLatin1String("group"))
            continue;
        auto* group = new QGroupBox(c.text, this);
        group->setGeometry(units.toPixels(c.rectUnits));
    }
    const auto spinOf = [&](int number, const QRect& fallback, qint32& variable) {
        const WindowFormControl* c = form.control(number);
        return boundSpinBox(this, units.toPixels(c ? c->rectUnits : fallback), variable,
                            c ? c->low : 1, c ? c->high : 10);
    };
    m_across = spinOf(AcrossSpinControl, QRect(13, 22, 50, 12), pagesAcross);
    m_down = spinOf(DownSpinControl, QRect(79, 22, 50, 12), pagesDown);

    const WindowFormControl* ok = form.control(OkControl);
    m_ok = new QPushButton(ok ? ok->text : QStringLiteral("OK"), this);
    m_ok->setGeometry(units.toPixels(ok ? ok->rectUnits : QRect(98, 47, 40, 14)));
    // A typed number may still be pending when the button is clicked; interpretText() commits it,
    // and so writes the variable, before accept() closes the dialog.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_across->interpretText();
        m_down->interpretText();
        accept();
    });

    setFixedSize(units.toPixels(form.clientUnits.isEmpty() ? QSize(141, 64) : form.clientUnits));
    m_across->setFocus();
}

namespace PREVIEW {

void SELECTDISPLAY(qint32& pagesAcross, qint32& pagesDown, QWidget* parent)
{
    SelectDisplayDialog dialog(pagesAcross, pagesDown, parent);
    dialog.exec();
}

} // namespace PREVIEW

} // namespace colvane
