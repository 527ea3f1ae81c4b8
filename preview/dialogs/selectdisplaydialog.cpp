// SPDX-License-Identifier: MIT
#include "preview/dialogs/selectdisplaydialog.h"

#include "preview/window/previewform.h"
#include "ui/widgets/windowunits.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>

namespace colvane {

namespace {

enum : int { PagesGroup = 1, AcrossSpinControl = 2, DownSpinControl = 3, OkControl = 4 };

QSpinBox* boundSpinBox(QWidget* parent, const QRect& geometry, qint32& variable, int low, int high)
{
    auto* spin = new QSpinBox(parent);
    spin->setGeometry(geometry);
    spin->setRange(low, high);
    spin->setSingleStep(1);
    spin->setKeyboardTracking(false);
    spin->setValue(std::clamp(int(variable), low, high));
    QObject::connect(spin, &QSpinBox::valueChanged, parent,
                     [&variable](int value) { variable = value; });
    return spin;
}

// The innermost group of `form` whose rectangle holds `rect` (both in window units), or none.
const WindowFormControl* holderOf(const WindowForm& form, const QRect& rect)
{
    const WindowFormControl* holder = nullptr;
    for (const WindowFormControl& c : form.controls) {
        if (c.kind != QLatin1String("group") || c.rectUnits == rect || !c.rectUnits.contains(rect))
            continue;
        if (!holder || holder->rectUnits.contains(c.rectUnits))
            holder = &c;
    }
    return holder;
}

// `wanted` (pixels) moved and, when `resizable`, cut so that it lies inside `contents`: a
// held control never reaches its group's caption or frame, whatever the style draws there.
QRect fittedInside(QRect wanted, const QRect& contents, bool resizable)
{
    if (resizable)
        return wanted.intersected(contents);
    if (wanted.bottom() > contents.bottom())
        wanted.moveBottom(contents.bottom());
    if (wanted.top() < contents.top())
        wanted.moveTop(contents.top());
    if (wanted.right() > contents.right())
        wanted.moveRight(contents.right());
    if (wanted.left() < contents.left())
        wanted.moveLeft(contents.left());
    return wanted;
}

} // namespace

SelectDisplayDialog::SelectDisplayDialog(qint32& pagesAcross, qint32& pagesDown, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    const WindowForm& form = selectWindowForm();
    const QFont font = formFont(form);
    setFont(font);
    const WindowUnits units(font);
    setWindowTitle(form.title.isEmpty() ? QStringLiteral("Change the Report Display") : form.title);

    // Groups first so that the spin boxes lie above them; all positions are the window's.
    // Each control held by a group (the innermost group whose form rectangle holds it) is
    // kept inside that group's contents, below its caption and frame line.
    QList<std::pair<const WindowFormControl*, QGroupBox*>> groups;
    const auto placed = [&](const QRect& rectUnits, bool resizable) {
        QRect wanted = units.toPixels(rectUnits);
        if (const WindowFormControl* holder = holderOf(form, rectUnits))
            for (const auto& [control, group] : std::as_const(groups))
                if (control == holder)
                    wanted = fittedInside(wanted, group->contentsRect().translated(group->pos()),
                                          resizable);
        return wanted;
    };
    for (const WindowFormControl& c : form.controls) {
        if (c.kind != QLatin1String("group"))
            continue;
        auto* group = new QGroupBox(c.text, this);
        group->setGeometry(placed(c.rectUnits, true));
        groups.append({&c, group});
    }
    const auto spinOf = [&](int number, const QRect& fallback, qint32& variable) {
        const WindowFormControl* c = form.control(number);
        return boundSpinBox(this, placed(c ? c->rectUnits : fallback, false), variable,
                            c ? c->low : 1, c ? c->high : 10);
    };
    m_across = spinOf(AcrossSpinControl, QRect(13, 22, 50, 12), pagesAcross);
    m_down = spinOf(DownSpinControl, QRect(79, 22, 50, 12), pagesDown);
    // Named for screen readers as the preview's toolbar names its own two.
    m_across->setAccessibleName(QStringLiteral("Pages across"));
    m_down->setAccessibleName(QStringLiteral("Pages down"));

    const WindowFormControl* ok = form.control(OkControl);
    m_ok = new QPushButton(ok ? ok->text : QStringLiteral("OK"), this);
    m_ok->setGeometry(units.toPixels(ok ? ok->rectUnits : QRect(98, 47, 40, 14)));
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
