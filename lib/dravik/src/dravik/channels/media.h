/*
 * Declares the channel through which a caller loads media and then controls it. Loading or asking
 * for status yields a list of statuses; the later commands take a media session id and yield the
 * one status of that session. The object holds no playback state, only the sender id and the
 * manager, so the caller keeps the destination and session ids.
 */
#pragma once

#include "dravik/channels/media_replies.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

enum class ResumeState { PLAYBACK_START, PLAYBACK_PAUSE };

// Media requests to a launched receiver application, addressed to its
// transport id. Every request waits for its answer.
class MediaChannel {
public:
    MediaChannel(std::string sender_id, std::shared_ptr<MessageManager> manager)
        : m_sender_id(std::move(sender_id))
        , m_manager(std::move(manager))
    {
    }

    Result<std::vector<media::Status>> media_get_status(
        std::string_view destination, std::optional<std::int32_t> media_session_id) const;
    // session_id is text and goes out as "sessionId"; it is not the numeric media session id that
    // the commands below take.
    Result<std::vector<media::Status>> media_load(
        std::string_view destination, std::string_view session_id, const Media& media) const;
    Result<media::Status> media_play(std::string_view destination, std::int32_t media_session_id) const;
    Result<media::Status> media_pause(std::string_view destination, std::int32_t media_session_id) const;
    Result<media::Status> media_stop(std::string_view destination, std::int32_t media_session_id) const;
    Result<media::Status> media_seek(std::string_view destination, std::int32_t media_session_id,
        std::optional<float> current_time, std::optional<ResumeState> resume_state) const;

private:
    Result<media::Status> command(std::string_view destination, std::int32_t media_session_id, std::string_view type) const;
    CastMessage message(std::string_view destination, std::string payload) const;

    std::string m_sender_id;
    std::shared_ptr<MessageManager> m_manager;
};

}
