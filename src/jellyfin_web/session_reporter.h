#pragma once

#include "core/json.h"
#include "jellyfin_web/jellyfin_embed_state.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::jellyfin_web {

// What a stream URL of the Jellyfin server tells about the item it plays.
struct ParsedPlayUrl {
    std::string server_url; // scheme, host, non-default port and reverse-proxy prefix
    std::string api_key;
    std::string item_id; // without dashes
    std::optional<std::string> media_source_id;
    std::uint64_t start_position_ticks { 0 };
};

std::optional<ParsedPlayUrl> parse_play_url(std::string_view url);

// The MediaBrowser authorization value of the session reports.
std::string jellyfin_auth_header(std::string_view token, std::string_view device);

// The report bodies; keys in ascending byte order.
Json start_report_body(const JellyfinPlaybackSession& session);
Json progress_report_body(
    const JellyfinPlaybackSession& session, std::uint64_t position_ticks, std::string_view event, bool paused);
Json stopped_report_body(const JellyfinPlaybackSession& session, std::uint64_t position_ticks);

// Seconds of the player's position as ticks: truncated, negative and NaN 0,
// too large the largest value.
std::uint64_t seconds_to_ticks(double seconds);

// A play URL with the value of its api_key masked, for the log file.
std::string mask_api_key(std::string_view url);

// The commands and the "mpv-status" listener of session reporting.
void confirm_playback(shell::AppHandle& app, JellyfinEmbedState& state, const std::string& url);
void notify_playback_ended(shell::AppHandle& app, JellyfinEmbedState& state, std::optional<std::uint64_t> position_ticks,
    const std::optional<std::string>& target_item_id);
void on_jellyfin_mpv_status(shell::AppHandle& app, JellyfinEmbedState& state, const Json& payload);

// The delays after a confirmation at which the video is fitted to the window again.
inline constexpr std::chrono::milliseconds GEOMETRY_REAPPLY_DELAYS[] { std::chrono::milliseconds(200),
    std::chrono::milliseconds(400), std::chrono::milliseconds(800), std::chrono::milliseconds(1600) };
inline constexpr std::chrono::seconds PROGRESS_INTERVAL { 8 };
inline constexpr std::chrono::seconds END_GRACE { 4 };
inline constexpr std::chrono::seconds REPORT_TIMEOUT { 8 };

}
