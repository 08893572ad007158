#pragma once

#include <optional>
#include <string>

namespace kemra::dvr {

// What the page last reported playing, for the viewing-conflict check.
struct PlayingStream {
    std::optional<std::string> source_id;
    std::optional<std::string> channel_id;
    std::optional<std::string> channel_name;
    std::optional<std::string> stream_url;
    bool is_playing = false;

    bool operator==(const PlayingStream&) const = default;
};

}
