#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kemra::mpv_windows {

// A line from mpv that carries "event" (whatever else it carries).
struct MpvEvent {
    std::string event;
    std::optional<std::string> name;
    std::optional<Json> data; // null counts as absent
    std::optional<std::string> reason;
    std::optional<std::string> file_error;
};

// A line from mpv that answers a request.
struct MpvReply {
    std::uint64_t request_id { 0 };
    std::optional<std::string> error;
    std::optional<Json> data; // null counts as absent
};

using MpvResponse = std::variant<MpvEvent, MpvReply>;

// Tried as an event first, then as a reply; none for a line that is neither
// (not JSON, not an object, or a key of the wrong type). Keys not named above
// are ignored.
std::optional<MpvResponse> parse_mpv_response(std::string_view line);

}
