// SPDX-License-Identifier: MIT
#pragma once
// An event as one line of compact JSON: "event" first and the other members in a fixed,
// readable order (unknown members follow alphabetically). The C API delivers events in
// this form, and colvane-run prints them so.
#include <QByteArray>
#include <QJsonObject>

namespace colvane {

QByteArray eventLine(const QJsonObject& event); // without the line end

} // namespace colvane
