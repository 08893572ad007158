/*
 * Declares the status of a media session in two parallel forms, and the functions that lead from
 * one to the other. The json_form structs mirror the JSON record with states as text, so an
 * unknown word does not yet matter there; the media structs hold the checked enums. Data goes
 * through a layout into json_form, then through a convert function into media.
 */
#pragma once

#include "dravik/channels/media_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

enum class PlayerState { IDLE, PLAYING, BUFFERING, PAUSED };
enum class IdleReason { CANCELLED, INTERRUPTED, FINISHED, ERROR };
// Kept apart from PlayerState because LOADING is not a valid main state: parse_player_state
// refuses it.
enum class ExtendedPlayerState { LOADING };

std::string_view player_state_text(PlayerState state);

namespace json_form {
struct ExtendedStatus {
    std::string player_state;
    std::optional<std::int32_t> media_session_id;
    std::optional<Media> media;
};

struct Status {
    std::int32_t media_session_id { 0 };
    std::optional<Media> media;
    float playback_rate { 0 };
    std::string player_state;
    std::optional<std::uint16_t> current_item_id;
    std::optional<std::uint16_t> loading_item_id;
    std::optional<std::uint16_t> preloaded_item_id;
    // Still text here; convert_media_status turns it into an IdleReason or fails.
    std::optional<std::string> idle_reason;
    std::optional<ExtendedStatus> extended_status;
    std::optional<float> current_time;
    std::uint32_t supported_media_commands { 0 };
};
}

namespace media {
struct ExtendedStatus {
    ExtendedPlayerState player_state { ExtendedPlayerState::LOADING };
    std::optional<std::int32_t> media_session_id;
    std::optional<Media> media;
};

// One media session as the receiver reports it.
struct Status {
    std::int32_t media_session_id { 0 };
    std::optional<Media> media;
    float playback_rate { 0 };
    PlayerState player_state { PlayerState::IDLE };
    std::optional<std::uint16_t> current_item_id;
    std::optional<std::uint16_t> loading_item_id;
    std::optional<std::uint16_t> preloaded_item_id;
    // Empty when the receiver sent no reason, which is accepted even for an IDLE state.
    std::optional<IdleReason> idle_reason;
    std::optional<ExtendedStatus> extended_status;
    std::optional<float> current_time;
    std::uint32_t supported_media_commands { 0 };
};
}

const json::RecordLayout<json_form::ExtendedStatus>& extended_status_layout();
const json::RecordLayout<json_form::Status>& media_status_layout();

Result<PlayerState> parse_player_state(std::string_view text);
Result<IdleReason> parse_idle_reason(std::string_view text);
Result<media::ExtendedStatus> convert_extended_status(const json_form::ExtendedStatus& status);
Result<media::Status> convert_media_status(const json_form::Status& status);

}
