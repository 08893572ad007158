/*
 * Carries either a value or a CastError out of a call, with a separate form for calls that have no
 * value. Callers test has_value() first, then take the matching side; DRAVIK_TRY does both and
 * returns early on failure. The release methods move the content out but do not change which side
 * is reported.
 */
#pragma once

#include "dravik/cast_error.h"

#include <optional>
#include <utility>
#include <variant>

namespace dravik {

// A value or the CastError that stopped it.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::in_place_index<0>, std::move(value))
    {
    }
    // Lets a function return something T can be built from, such as a unique_ptr to a derived
    // class. T, CastError and Result itself are excluded so that they reach their own
    // constructors.
    template <typename U>
        requires(!std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, CastError>
            && !std::is_same_v<std::decay_t<U>, Result<T>> && std::is_constructible_v<T, U &&>)
    Result(U&& value)
        : m_value(std::in_place_index<0>, T(std::forward<U>(value)))
    {
    }
    Result(CastError error)
        : m_value(std::in_place_index<1>, std::move(error))
    {
    }

    bool has_value() const { return m_value.index() == 0; }
    explicit operator bool() const { return has_value(); }
    // Throws std::bad_variant_access when the Result holds an error.
    T& value() & { return std::get<0>(m_value); }
    const T& value() const& { return std::get<0>(m_value); }
    T release_value() { return std::get<0>(std::move(m_value)); }
    const CastError& error() const { return std::get<1>(m_value); }
    CastError release_error() { return std::get<1>(std::move(m_value)); }

private:
    std::variant<T, CastError> m_value;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(CastError error)
        : m_error(std::move(error))
    {
    }

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    // Does nothing; it exists so that DRAVIK_TRY can end in the same call for both forms.
    void release_value() { }
    // Must not be called on success: dereferencing the empty optional is undefined.
    const CastError& error() const { return *m_error; }
    CastError release_error() { return std::move(*m_error); }

private:
    std::optional<CastError> m_error;
};

// The value of a Result, or an early return of its error.
#define DRAVIK_TRY(expression)                        \
    ({                                                \
        auto _dravik_try_result = (expression);       \
        if (!_dravik_try_result.has_value())          \
            return _dravik_try_result.release_error(); \
        _dravik_try_result.release_value();           \
    })

}
