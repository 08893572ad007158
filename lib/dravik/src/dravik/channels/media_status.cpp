/*
 * Turns the media status JSON of a Cast receiver into typed values in two stages. The record
 * layouts describe json_form structs, where states and reasons are still text; the convert
 * functions then map that text to enums and convert the nested media. A badly shaped record and a
 * well shaped one with an unknown word therefore fail at different stages. The first failure ends
 * the conversion, so a caller gets a complete status or an error.
 */
#include "dravik/channels/media_status.h"

namespace dravik {

using namespace json;

std::string_view player_state_text(PlayerState state)
{
    switch (state) {
    case PlayerState::PLAYING: return "PLAYING";
    case PlayerState::BUFFERING: return "BUFFERING";
    case PlayerState::PAUSED: return "PAUSED";
    // Leaves the switch to share the return below, which also gives a result for a value outside
    // the enumerators.
    case PlayerState::IDLE: break;
    }
    return "IDLE";
}

const RecordLayout<json_form::ExtendedStatus>& extended_status_layout()
{
    using E = json_form::ExtendedStatus;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The 3 is the number of fields listed below and has to change with them.
    static const RecordLayout<E> layout { struct_name("ExtendedStatus"), struct_count("ExtendedStatus", 3),
        {
            required<E, std::string>("playerState", &E::player_state, read_text),
            optional<E, std::int32_t>("mediaSessionId", &E::media_session_id, read_i32),
            optional<E, json_form::Media>("media", &E::media, record_reader(media_layout())),
        } };
    return layout;
}

const RecordLayout<json_form::Status>& media_status_layout()
{
    using S = json_form::Status;
    // A status without mediaSessionId, playbackRate, playerState or supportedMediaCommands does
    // not decode; the other keys may be left out.
    static const RecordLayout<S> layout { struct_name("Status"), struct_count("Status", 11),
        {
            required<S, std::int32_t>("mediaSessionId", &S::media_session_id, read_i32),
            // Defaulted to no media, and null gives no media too.
            defaulted<S, std::optional<json_form::Media>>(
                "media", &S::media, optional_of<json_form::Media>(record_reader(media_layout()))),
            required<S, float>("playbackRate", &S::playback_rate, read_f32),
            required<S, std::string>("playerState", &S::player_state, read_text),
            optional<S, std::uint16_t>("currentItemId", &S::current_item_id, read_u16),
            optional<S, std::uint16_t>("loadingItemId", &S::loading_item_id, read_u16),
            optional<S, std::uint16_t>("preloadedItemId", &S::preloaded_item_id, read_u16),
            optional<S, std::string>("idleReason", &S::idle_reason, read_text),
            optional<S, json_form::ExtendedStatus>(
                "extendedStatus", &S::extended_status, record_reader(extended_status_layout())),
            optional<S, float>("currentTime", &S::current_time, read_f32),
            required<S, std::uint32_t>("supportedMediaCommands", &S::supported_media_commands, read_u32),
        } };
    return layout;
}

Result<PlayerState> parse_player_state(std::string_view text)
{
    // Looks the text up through player_state_text, so both directions share one spelling. A new
    // state has to join this list too, or its text is refused. The match is exact: "PLAYING" is
    // found, "playing" is an error.
    for (auto state : { PlayerState::IDLE, PlayerState::PLAYING, PlayerState::BUFFERING, PlayerState::PAUSED }) {
        if (text == player_state_text(state))
            return state;
    }
    return CastError::internal("Unknown player state " + std::string(text));
}

Result<IdleReason> parse_idle_reason(std::string_view text)
{
    if (text == "CANCELLED")
        return IdleReason::CANCELLED;
    if (text == "INTERRUPTED")
        return IdleReason::INTERRUPTED;
    if (text == "FINISHED")
        return IdleReason::FINISHED;
    if (text == "ERROR")
        return IdleReason::ERROR;
    return CastError::internal("Unknown idle reason " + std::string(text));
}

Result<media::ExtendedStatus> convert_extended_status(const json_form::ExtendedStatus& status)
{
    // Any other text fails the whole media status, since convert_media_status passes this error
    // on.
    if (status.player_state != "LOADING")
        return CastError::internal("Unknown extended player state " + status.player_state);
    media::ExtendedStatus out { ExtendedPlayerState::LOADING, status.media_session_id, std::nullopt };
    if (status.media)
        out.media = DRAVIK_TRY(convert_received_media(*status.media));
    return out;
}

Result<media::Status> convert_media_status(const json_form::Status& status)
{
    media::Status out;
    // No media leaves out.media empty, but media that is present and does not convert fails the
    // status.
    if (status.media)
        out.media = DRAVIK_TRY(convert_received_media(*status.media));
    out.player_state = DRAVIK_TRY(parse_player_state(status.player_state));
    if (status.idle_reason)
        out.idle_reason = DRAVIK_TRY(parse_idle_reason(*status.idle_reason));
    if (status.extended_status)
        out.extended_status = DRAVIK_TRY(convert_extended_status(*status.extended_status));
    // The remaining fields have the same types in both structs, so no conversion can fail from
    // here on.
    out.media_session_id = status.media_session_id;
    out.playback_rate = status.playback_rate;
    out.current_item_id = status.current_item_id;
    out.loading_item_id = status.loading_item_id;
    out.preloaded_item_id = status.preloaded_item_id;
    out.current_time = status.current_time;
    out.supported_media_commands = status.supported_media_commands;
    return out;
}

}
