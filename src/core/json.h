#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace kemra {
using Json = nlohmann::json;

// An absent value as null, for records that always write every key.
template <typename T>
Json json_or_null(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}
}
