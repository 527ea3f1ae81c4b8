// SPDX-License-Identifier: MIT
#pragma once
// The parsed profile files that reads reuse: a small cache keyed by the file's identity
// (device and inode) and checked against its size and its modification and change times
// (ns) at every read, so that an unchanged file is parsed once however many keys are read.
// A file changed so recently that its times may not yet tell a later change is compared
// byte for byte instead. Private to platform/profile*.cpp and their tests.
#include "platform/profilelines.h"

#include <QString>
#include <memory>

namespace colvane::profile::detail {

// The parsed text of the profile file at `path` for reading; null when it gives no values
// (missing, or refused with the reason logged: not a regular file, larger than the bound,
// unreadable).
std::shared_ptr<const ProfileText> profileForReading(const QString& path);

// Forgets every kept file (tests, and after the program's own writes when it must).
void clearProfileCache();

} // namespace colvane::profile::detail
