/*
 * Holds the payload steps that the channels share: decoding received text into JSON, reading its
 * type, building text messages and judging replies that did not decode.
 */
#include "dravik/channels/payload.h"

#include "dravik/logging.h"

#include "core/json_parse.h"

namespace dravik {

namespace {

auto& payload_log()
{
    static auto logger = dravik_logger("dravik::channels");
    return *logger;
}

}

Result<nlohmann::json> parse_payload(const CastMessage& message)
{
    if (message.is_binary())
        return CastError::internal(std::string(BINARY_PAYLOAD_TEXT));
    const std::string& text = message.text();
    // Copying, printing and comparing a JSON value recurse once per level.
    if (auto depth = kemra::check_json_depth(text); !depth)
        return CastError::serialization(depth.error().message);
    // nlohmann reports bad text by throwing; the exception becomes a Result here, so callers have
    // one kind of failure to handle.
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return CastError::serialization(error.what());
    }
}

std::string payload_type_of(const nlohmann::json& value)
{
    if (value.is_object()) {
        auto type = value.find("type");
        if (type != value.end() && type->is_string())
            return type->get<std::string>();
    }
    return {};
}

CastMessage text_message(std::string_view namespace_, std::string_view source, std::string destination, std::string payload)
{
    return { std::string(namespace_), std::string(source), std::move(destination), std::move(payload) };
}

std::optional<CastError> own_broken_reply(const CastMessage& message, std::uint32_t id, CastError error)
{
    // Parses the payload again, because the caller passes the raw message and the error, not the
    // JSON value.
    auto value = parse_payload(message);
    if (value && value.value().is_object()) {
        auto named = value.value().find("requestId");
        // Comparing at 64 bits keeps a large id from wrapping: 4294967301 would become 5 if cut to
        // 32 bits. A negative, fractional or text id names no request.
        if (named != value.value().end() && named->is_number_unsigned() && named->get<std::uint64_t>() == id)
            return error;
    }
    payload_log().debug("Skipped a message on {} that does not decode while waiting for reply {}: {}", message.namespace_, id,
        error.text());
    return std::nullopt;
}

}
