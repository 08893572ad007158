#pragma once

#include "core/json.h"
#include "core/result.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kemra {

namespace detail {

// nlohmann's messages start with "[json.exception.type_error.302] "; the part
// after it is what a reader of an error text wants.
inline std::string reader_message(std::string_view what)
{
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

}

// Reads one JSON value as T, strictly: integers must be whole numbers within
// T's range, booleans must be booleans, texts must be texts. Other types go
// through their from_json, with its exception turned into an error text.
template <typename T>
Result<T> decode_json(const Json& value)
{
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            return Error::format("invalid type: {}, expected a boolean", detail::kind_name(value));
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (value.is_number_unsigned()) {
            auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return Error::format("invalid value: integer `{}`, out of range", number);
            return static_cast<T>(number);
        }
        if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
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
        if (!value.is_number())
            return Error::format("invalid type: {}, expected a number", detail::kind_name(value));
        return value.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            return Error::format("invalid type: {}, expected a string", detail::kind_name(value));
        return value.get<std::string>();
    } else {
        try {
            return value.get<T>();
        } catch (const std::exception& error) {
            return Error { detail::reader_message(error.what()) };
        }
    }
}

}
