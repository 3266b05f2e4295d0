#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvix {

// The outcome of a load, save or parse: a value, or the reason it failed as one line of text for the
// trace and the user's message. Reads like std::optional where it has a value.
template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) { }
    static Result failure(std::string error)
    {
        Result r;
        r.m_error = std::move(error);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    bool has_value() const { return ok(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return m_value.value(); }
    T& value() & { return m_value.value(); }
    T&& value() && { return std::move(m_value).value(); }
    const T& operator*() const& { return *m_value; }
    T& operator*() & { return *m_value; }
    const T* operator->() const { return &*m_value; }
    template <typename U>
    T value_or(U&& fallback) const&
    {
        return m_value.value_or(std::forward<U>(fallback));
    }
    // Empty when it succeeded.
    const std::string& error() const { return m_error; }

    friend bool operator==(const Result& r, const T& v) { return r.ok() && *r == v; }
    // Equal when both hold equal values, or both failed for the same reason.
    friend bool operator==(const Result& a, const Result& b)
    {
        return a.ok() == b.ok() && (a.ok() ? *a == *b : a.error() == b.error());
    }

private:
    Result() = default;
    std::optional<T> m_value;
    std::string m_error;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    static Result success() { return {}; }
    static Result failure(std::string error)
    {
        Result r;
        r.m_failed = true;
        r.m_error = std::move(error);
        return r;
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }

private:
    bool m_failed = false;
    std::string m_error;
};

} // namespace korvix
