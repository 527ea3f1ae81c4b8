// SPDX-License-Identifier: MIT
#pragma once
// A test that lacks a tool skips, saying which tool is missing and how to install it. Each
// missing...() check returns such a text, or an empty one when its tool is there.
#include <QString>
#include <QTest>
#include <initializer_list>

namespace colvane::testing {

// The first of `reasons` that is not empty; empty when nothing is missing.
inline QString firstMissing(std::initializer_list<QString> reasons)
{
    for (const QString& reason : reasons)
        if (!reason.isEmpty())
            return reason;
    return {};
}

} // namespace colvane::testing

// Skips the calling test function with the first of its arguments (missing...() texts) that is
// not empty.
#define COLVANE_SKIP_WITHOUT(...)                                                                  \
    do {                                                                                           \
        if (const QString colvaneMissing = ::colvane::testing::firstMissing({__VA_ARGS__});        \
            !colvaneMissing.isEmpty())                                                             \
            QSKIP(qPrintable(colvaneMissing));                                                     \
    } while (false)
