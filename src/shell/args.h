/*
 * Reads a command's JSON arguments by key and turns a missing or undecodable one into an error
 * that names both the command and the key. Both readers share one lookup and one decoding step and
 * differ in how they treat absent and null values.
 */
#pragma once

#include "core/json.h"
#include "core/json_decode.h"
#include "core/result.h"
#include "shell/errors.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

namespace kemra::shell {

// The argument object of one command call. Handlers read their keys in
// parameter order; the first failure ends the call before handler code runs.
class Args {
public:
    Args(std::string_view command, const Json& object)
        : m_command(command)
        , m_object(object)
    {
    }

    template <typename T>
    Result<T> required(std::string_view key) const
    {
        auto found = find(key);
        // Only an absent key is missing. An explicit null goes on to decoding, where T decides
        // whether it is accepted.
        if (!found)
            return Error::format(fmt::runtime(texts::MISSING_REQUIRED_KEY), m_command, key);
        return decode_as<T>(key, *found);
    }

    // Absent and null both leave the parameter empty.
    template <typename T>
    Result<std::optional<T>> optional(std::string_view key) const
    {
        auto found = find(key);
        if (!found || found->is_null())
            return std::optional<T> {};
        // A value that is present but does not decode is an error, not an empty optional.
        return std::optional<T> { KEMRA_TRY(decode_as<T>(key, *found)) };
    }

    std::string_view command() const { return m_command; }
    const Json& object() const { return m_object; }

private:
    const Json* find(std::string_view key) const
    {
        // Arguments that are an array or a scalar count as having no keys.
        if (!m_object.is_object())
            return nullptr;
        auto it = m_object.find(key);
        return it == m_object.end() ? nullptr : &*it;
    }

    template <typename T>
    Result<T> decode_as(std::string_view key, const Json& value) const
    {
        auto decoded = decode_json<T>(value);
        if (!decoded)
            return Error::format(fmt::runtime(texts::INVALID_ARGS), key, m_command, decoded.error().message);
        return decoded;
    }

    // Neither member owns its data, so the command name and the JSON object must outlive this
    // object.
    std::string_view m_command;
    const Json& m_object;
};

}
