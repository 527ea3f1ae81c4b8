// SPDX-License-Identifier: MIT
#pragma once
// What a screen reader meets in a window, checked through the accessibility tree: every
// interactive control has a name, and no two controls of one window answer to the same
// access key (Alt+letter). The menu bar's menus and the window's controls share the window's
// keys; the items of each popup menu share that menu's. Header-only, for the GUI tests.
#include <QAccessible>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace colvane::testing {

namespace accessibilitydetail {

inline bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::HotkeyField:
        return true;
    default:
        return false;
    }
}

inline QString describe(QAccessibleInterface* node)
{
    QObject* object = node->object();
    const QString what = object ? QString::fromLatin1(object->metaObject()->className()) +
                                      (object->objectName().isEmpty()
                                           ? QString()
                                           : QStringLiteral(" '%1'").arg(object->objectName()))
                                : QStringLiteral("(no object)");
    return QStringLiteral("%1 role %2").arg(what).arg(int(node->role()));
}

inline void walk(QAccessibleInterface* node, const QString& scope, QStringList& problems,
                 QHash<QString, QHash<QString, QString>>& keys, int depth)
{
    if (!node || depth > 40 || !node->isValid())
        return;
    const QAccessible::State state = node->state();
    const bool shown = !state.invisible;
    QString childScope = scope;
    if (node->role() == QAccessible::PopupMenu)
        childScope = scope + QStringLiteral(" > menu ") + QString::number(quintptr(node), 16);
    if (shown && isInteractive(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty())
        problems << QStringLiteral("%1: unnamed %2").arg(scope, describe(node));
    const QString key = node->text(QAccessible::Accelerator).trimmed().toLower();
    if (shown && !state.disabled && key.startsWith(QLatin1String("alt+"))) {
        QHash<QString, QString>& taken = keys[scope];
        const QString who =
            node->text(QAccessible::Name) + QLatin1String(" (") + describe(node) + QLatin1Char(')');
        if (taken.contains(key))
            problems << QStringLiteral("%1: %2 is both %3 and %4")
                            .arg(scope, key, taken.value(key), who);
        else
            taken.insert(key, who);
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), childScope, problems, keys, depth + 1);
}

} // namespace accessibilitydetail

// The problems of `window` (empty when there are none), each naming the control.
inline QStringList accessibilityProblems(QWidget* window)
{
    QStringList problems;
    QHash<QString, QHash<QString, QString>> keys;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    if (!root)
        return {QStringLiteral("%1: no accessible interface").arg(window->windowTitle())};
    if (root->text(QAccessible::Name).trimmed().isEmpty())
        problems << QStringLiteral("a window without a name (%1)")
                        .arg(QString::fromLatin1(window->metaObject()->className()));
    accessibilitydetail::walk(root, window->windowTitle(), problems, keys, 0);
    return problems;
}

} // namespace colvane::testing
