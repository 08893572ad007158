/*
 * Turns a CastError into the text callers show or compare: the variant's name, then what it
 * carries in parentheses. Variants that hold a plain message get it in quotes with escapes, while
 * the rest print it bare.
 */
#include "dravik/cast_error.h"

#include <fmt/format.h>

namespace dravik {

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // A quote or backslash inside the text gets a backslash, so the closing quote stays
        // unambiguous.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}

std::string_view variant_name(CastError::Variant variant)
{
    switch (variant) {
    case CastError::Variant::Internal: return "Internal";
    case CastError::Variant::Io: return "Io";
    case CastError::Variant::Protobuf: return "Protobuf";
    case CastError::Variant::Serialization: return "Serialization";
    case CastError::Variant::Parsing: return "Parsing";
    case CastError::Variant::Dns: return "Dns";
    case CastError::Variant::Tls: return "Tls";
    case CastError::Variant::Namespace: return "Namespace";
    case CastError::Variant::Timeout: return "Timeout";
    }
    // Reached only by a value outside the enumerators.
    return "Internal";
}

std::string CastError::text() const
{
    switch (m_variant) {
    case Variant::Internal:
    case Variant::Parsing:
    case Variant::Namespace:
    case Variant::Timeout:
        // A Timeout carrying: no reply, gives Timeout("no reply").
        return fmt::format("{}({})", variant_name(m_variant), quoted(m_text));
    default:
        return fmt::format("{}({})", variant_name(m_variant), m_text);
    }
}

}
