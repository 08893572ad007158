/*
 * Turns an already built JSON value into a C++ type, answering either the value or an error text
 * that says what did not fit. decode_json picks one branch at compile time from the type asked
 * for, and arrays and tuples call back into it for their elements, so a nested type is held to the
 * same rules all the way down. Types without a branch of their own fall through to nlohmann's
 * conversion, whose exception is caught here.
 */
#pragma once

#include "core/json.h"
#include "core/result.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace kemra {

namespace detail {

// nlohmann's messages start with "[json.exception.type_error.302] "; the part
// after it is what a reader of an error text wants.
inline std::string reader_message(std::string_view what)
{
    // Text without a bracketed prefix, or with no "] " after it, comes back whole.
    if (!what.empty() && what.front() == '[') {
        auto end = what.find("] ");
        if (end != std::string_view::npos)
            return std::string(what.substr(end + 2));
    }
    return std::string(what);
}

inline const char* kind_name(const Json& value)
{
    return value.type_name();
}

template <typename T>
struct is_vector : std::false_type { };
template <typename T>
struct is_vector<std::vector<T>> : std::true_type { };

// Pairs count as tuples because decode_tuple needs just std::tuple_size and std::tuple_element,
// which both kinds offer.
template <typename T>
struct is_tuple : std::false_type { };
template <typename A, typename B>
struct is_tuple<std::pair<A, B>> : std::true_type { };
template <typename... Ts>
struct is_tuple<std::tuple<Ts...>> : std::true_type { };

}

// Declared ahead of its body because the two templates call each other: decode_tuple reads its
// elements with decode_json, whose tuple branch calls decode_tuple.
template <typename T>
Result<T> decode_json(const Json& value);

namespace detail {

// Pairs and tuples arrive as arrays of exactly their size, each element read
// as strictly as a value of its own.
template <typename Tuple, std::size_t... I>
Result<Tuple> decode_tuple(const Json& value, std::index_sequence<I...>)
{
    constexpr std::size_t size = sizeof...(I);
    if (!value.is_array())
        return Error::format("invalid type: {}, expected a tuple of size {}", kind_name(value), size);
    if (value.size() != size)
        return Error::format("invalid length {}, expected a tuple of size {}", value.size(), size);
    // Optionals hold the elements until all are read, so an element type needs no default
    // constructor.
    std::tuple<std::optional<std::tuple_element_t<I, Tuple>>...> elements;
    std::optional<Error> failure;
    // The index arrives as a type, which keeps N a compile-time constant for std::get. Answering
    // false stops the && fold below, so later elements are not read and `failure` keeps the first
    // error.
    auto read = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
        auto decoded = decode_json<std::tuple_element_t<N, Tuple>>(value[N]);
        if (!decoded) {
            failure = decoded.release_error();
            return false;
        }
        std::get<N>(elements) = decoded.release_value();
        return true;
    };
    (read(std::integral_constant<std::size_t, I> {}) && ...);
    if (failure)
        return *failure;
    // Reached only when every read succeeded, so each optional holds a value to move out.
    return Tuple { std::move(*std::get<I>(elements))... };
}

}

// Reads one JSON value as T, strictly: integers must be whole numbers within
// T's range, booleans must be booleans, texts must be texts; vectors, pairs and
// tuples must be arrays (pairs and tuples of exactly their size) whose elements
// are read by the same rules. Other types go through their from_json, with its
// exception turned into an error text.
template <typename T>
Result<T> decode_json(const Json& value)
{
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        // This branch has to stand before the integral one, because bool is an integral type too
        // and would be read as a number there.
        if (!value.is_boolean())
            return Error::format("invalid type: {}, expected a boolean", detail::kind_name(value));
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        // Asked before is_number_integer, which is also true for unsigned numbers: one above the
        // int64 maximum would change its value if read as std::int64_t.
        if (value.is_number_unsigned()) {
            auto number = value.get<std::uint64_t>();
            // Compared at full width, before the cast that would cut it: 300 read as std::uint8_t
            // is above 255 and refused, not turned into 44.
            if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return Error::format("invalid value: integer `{}`, out of range", number);
            return static_cast<T>(number);
        }
        if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                // The sign is checked before the cast below, where -1 would become the largest
                // std::uint64_t and pass the range check for that type.
                if (number < 0)
                    return Error::format("invalid value: integer `{}`, expected a non-negative integer", number);
                if (static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    return Error::format("invalid value: integer `{}`, out of range", number);
            } else {
                if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min())
                    || number > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    return Error::format("invalid value: integer `{}`, out of range", number);
            }
            return static_cast<T>(number);
        }
        return Error::format("invalid type: {}, expected an integer", detail::kind_name(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        // Whole numbers are taken as well, so 3 reads as 3.0.
        if (!value.is_number())
            return Error::format("invalid type: {}, expected a number", detail::kind_name(value));
        return value.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            return Error::format("invalid type: {}, expected a string", detail::kind_name(value));
        return value.get<std::string>();
    } else if constexpr (detail::is_vector<T>::value) {
        if (!value.is_array())
            return Error::format("invalid type: {}, expected an array", detail::kind_name(value));
        T elements;
        elements.reserve(value.size());
        // An empty array gives an empty vector.
        for (const auto& element : value)
            elements.push_back(KEMRA_TRY(decode_json<typename T::value_type>(element)));
        return elements;
    } else if constexpr (detail::is_tuple<T>::value) {
        return detail::decode_tuple<T>(value, std::make_index_sequence<std::tuple_size_v<T>> {});
    } else {
        try {
            return value.get<T>();
        } catch (const std::exception& error) {
            return Error { detail::reader_message(error.what()) };
        }
    }
}

}
