// SPDX-License-Identifier: MIT
// substituteFamily (engine/renderer.h): the free faces that stand in for the Windows ones.
#include "engine/renderer.h"

#include <QHash>

namespace colvane {

QString substituteFamily(const QString& family)
{
    static const QHash<QString, QString> substitutes{
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")}};
    return substitutes.value(family.trimmed().toLower(), family);
}

} // namespace colvane
