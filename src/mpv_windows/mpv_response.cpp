/*
 * Sorts a JSON line from mpv into an event or a reply without throwing on malformed input. Both
 * readings use the same helpers, which tell a missing key from one of the wrong type.
 */
#include "mpv_windows/mpv_response.h"

namespace kemra::mpv_windows {

namespace {

// Absent, or of the wrong type when `valid` is false.
struct Text {
    std::optional<std::string> value;
    bool valid { true };
};

// Null counts as absent and stays valid; a number does not: `"reason":null` gives no value but
// valid, `"reason":5` gives no value and invalid.
Text text_of(const Json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    if (!found->is_string())
        return { std::nullopt, false };
    return { found->get<std::string>(), true };
}

std::optional<Json> data_of(const Json& object)
{
    auto found = object.find("data");
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return *found;
}

std::optional<MpvResponse> as_event(const Json& object)
{
    auto event = text_of(object, "event");
    auto name = text_of(object, "name");
    auto reason = text_of(object, "reason");
    auto file_error = text_of(object, "file_error");
    // Only "event" must be present; the other keys may be missing but not mistyped.
    if (!event.value || !name.valid || !reason.valid || !file_error.valid)
        return std::nullopt;
    return MpvEvent { *event.value, name.value, data_of(object), reason.value, file_error.value };
}

std::optional<MpvResponse> as_reply(const Json& object)
{
    auto id = object.find("request_id");
    // An id such as -1, 1.5 or "7" makes the line no reply at all.
    if (id == object.end() || !id->is_number_unsigned())
        return std::nullopt;
    auto error = text_of(object, "error");
    if (!error.valid)
        return std::nullopt;
    return MpvReply { id->get<std::uint64_t>(), error.value, data_of(object) };
}

}

std::optional<MpvResponse> parse_mpv_response(std::string_view line)
{
    // With exceptions turned off, a syntax error yields a discarded value, tested next.
    auto object = Json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    if (auto event = as_event(object))
        return event;
    return as_reply(object);
}

}
