// SPDX-License-Identifier: MIT
#pragma once
// A status value for operations that can fail: errors travel as values, never as exceptions.
// Both types are [[nodiscard]]: a failure is passed on, shown, or dropped on purpose with
// static_cast<void> and a comment saying where its reason went.
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace colvane {

struct [[nodiscard]] Status
{
    bool ok = true;
    QString message; // user-readable reason when !ok

    static Status success() { return {}; }
    static Status failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

// A value or the reason why there is none.
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    static Result failure(const QString& why)
    {
        Result r;
        r.m_error = why;
        return r;
    }
    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only on success: a failure has no value.
    const T& value() const
    {
        Q_ASSERT_X(ok(), "Result::value", qPrintable(m_error));
        return *m_value;
    }
    T& value()
    {
        Q_ASSERT_X(ok(), "Result::value", qPrintable(m_error));
        return *m_value;
    }
    const T* operator->() const { return &value(); }
    const QString& error() const { return m_error; }

private:
    Result() = default;
    std::optional<T> m_value;
    QString m_error;
};

} // namespace colvane
