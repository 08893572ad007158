#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kemra {

// An error travels as a value: a text that begins with a fixed phrase naming what
// failed, then ": " and the cause.
struct Error {
    std::string message;

    template <typename... Args>
    static Error format(fmt::format_string<Args...> text, Args&&... args)
    {
        return Error { fmt::format(text, std::forward<Args>(args)...) };
    }
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::in_place_index<0>, std::move(value))
    {
    }
    // Anything T can be built from, so a handler can `return 3;` for a JSON answer.
    template <typename U>
        requires(!std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, Error>
            && !std::is_same_v<std::decay_t<U>, Result<T>> && std::is_constructible_v<T, U &&>)
    Result(U&& value)
        : m_value(std::in_place_index<0>, T(std::forward<U>(value)))
    {
    }
    Result(Error error)
        : m_value(std::in_place_index<1>, std::move(error))
    {
    }

    bool has_value() const { return m_value.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_value); }
    const T& value() const& { return std::get<0>(m_value); }
    T&& value() && { return std::get<0>(std::move(m_value)); }
    T release_value() { return std::get<0>(std::move(m_value)); }

    const Error& error() const { return std::get<1>(m_value); }
    Error release_error() { return std::get<1>(std::move(m_value)); }

    T value_or(T fallback) const { return has_value() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> m_value;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    {
    }

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    void release_value() { }
    const Error& error() const { return *m_error; }
    Error release_error() { return std::move(*m_error); }

private:
    std::optional<Error> m_error;
};

// Evaluates to the value of a Result, or returns its error from the enclosing
// function (which must return some Result).
#define KEMRA_TRY(expression)                                \
    ({                                                       \
        auto _kemra_try_result = (expression);               \
        if (!_kemra_try_result.has_value())                  \
            return _kemra_try_result.release_error();        \
        _kemra_try_result.release_value();                   \
    })

}
