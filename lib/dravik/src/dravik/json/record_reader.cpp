/*
 * Converts parsed JSON values to C++ types with checks, and words the failures. Each reader either
 * fills `out` and returns no failure, or returns a text and leaves `out` as it was. A wrong JSON
 * type goes to invalid_type and an integer outside the range to invalid_value; both describe the
 * value through found_text. The shortest float forms serve these texts and JsonWriter alike.
 */
#include "dravik/json/record_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dravik::json {

namespace {

// Without a precision, to_chars gives the shortest digits that read back to the same Float, so a
// float 0.1 stays 0.1 and is not widened to 0.10000000149011612. A result such as 1 has neither
// point nor exponent and becomes 1.0; 1e+30 is kept, and infinities and NaN get no suffix.
template <typename Float>
std::string shortest(Float value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc {} ? end : buffer);
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

// For u16, 65535 is read, 65536 and -1 are invalid values, and 1.0 is an invalid type because it
// is stored as a float. Int has to fit within an int64_t, or the casts of its limits below would
// change them.
template <typename Int>
ReadFailure read_integer(const Json& value, Int& out, std::string_view expected)
{
    // Has to come first: is_number_integer is true for unsigned numbers as well, and one above the
    // int64_t range would turn negative in the second branch.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return invalid_value(value, expected);
        out = static_cast<Int>(number);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        if (number < static_cast<std::int64_t>(std::numeric_limits<Int>::min())
            || number > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
            return invalid_value(value, expected);
        out = static_cast<Int>(number);
        return std::nullopt;
    }
    return invalid_type(value, expected);
}

// Past the largest float a double has no nearest float but infinity; a plain
// cast would be undefined there.
float nearest_f32(double value)
{
    // 1e39 becomes infinity and -1e39 negative infinity. NaN and infinities skip this branch, as
    // the plain cast carries them over.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value > 0 ? 1 : -1));
    return static_cast<float>(value);
}

}

std::string shortest_f64(double value)
{
    return shortest(value);
}

std::string shortest_f32(float value)
{
    return shortest(value);
}

std::string found_text(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + shortest_f64(value.get<double>()) + "`";
    case Json::value_t::string: {
        std::string out = "string \"";
        // Only quotes and backslashes are escaped; other characters, newlines included, appear as
        // they are.
        for (char c : value.get_ref<const std::string&>()) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unknown";
    }
}

// The number 5 where a text is due gives "invalid type: integer `5`, expected a string".
ReadFailure invalid_type(const Json& value, std::string_view expected)
{
    return "invalid type: " + found_text(value) + ", expected " + std::string(expected);
}

ReadFailure invalid_value(const Json& value, std::string_view expected)
{
    return "invalid value: " + found_text(value) + ", expected " + std::string(expected);
}

ReadFailure read_text(const Json& value, std::string& out)
{
    if (!value.is_string())
        return invalid_type(value, "a string");
    out = value.get<std::string>();
    return std::nullopt;
}

ReadFailure read_bool(const Json& value, bool& out)
{
    if (!value.is_boolean())
        return invalid_type(value, "a boolean");
    out = value.get<bool>();
    return std::nullopt;
}

ReadFailure read_u16(const Json& value, std::uint16_t& out)
{
    return read_integer(value, out, "u16");
}

ReadFailure read_u32(const Json& value, std::uint32_t& out)
{
    return read_integer(value, out, "u32");
}

ReadFailure read_i32(const Json& value, std::int32_t& out)
{
    return read_integer(value, out, "i32");
}

// Integers are accepted, so 5 reads as 5.0. One with too many digits is rounded without a failure:
// 16777217 becomes 16777216.
ReadFailure read_f32(const Json& value, float& out)
{
    if (value.is_number_unsigned())
        out = static_cast<float>(value.get<std::uint64_t>());
    else if (value.is_number_integer())
        out = static_cast<float>(value.get<std::int64_t>());
    else if (value.is_number_float())
        out = nearest_f32(value.get<double>());
    else
        return invalid_type(value, "f32");
    return std::nullopt;
}

// Integers beyond 53 bits may round here too: 9007199254740993 becomes 9007199254740992.
ReadFailure read_f64(const Json& value, double& out)
{
    if (value.is_number_unsigned())
        out = static_cast<double>(value.get<std::uint64_t>());
    else if (value.is_number_integer())
        out = static_cast<double>(value.get<std::int64_t>());
    else if (value.is_number_float())
        out = value.get<double>();
    else
        return invalid_type(value, "f64");
    return std::nullopt;
}

std::string struct_name(std::string_view name)
{
    return "struct " + std::string(name);
}

// One field gives "with 1 element", while 0 or 2 take the plural.
std::string struct_count(std::string_view name, std::size_t fields)
{
    return struct_name(name) + " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

}
