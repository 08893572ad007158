#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra {

// A value already written out as JSON text, carried inside a Json so that it
// passes through the answer path of a command unchanged: a large answer is
// then written once, instead of built as a tree of values and printed.
inline constexpr std::uint64_t JSON_TEXT_SUBTYPE = 0x4a534f4e; // "JSON"

inline Json json_text(std::string_view text)
{
    return Json::binary(Json::binary_t::container_type(text.begin(), text.end()), JSON_TEXT_SUBTYPE);
}

// The text of a value made by json_text; nothing for any other value.
inline std::optional<std::string_view> json_text_of(const Json& value)
{
    if (!value.is_binary())
        return std::nullopt;
    const auto& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != JSON_TEXT_SUBTYPE)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}
