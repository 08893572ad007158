/*
 * Builds media requests as JSON text and hands each to request() together with a test that
 * recognises its reply. Each request first draws an id from the message manager, writes it into
 * the payload and gives the same id to the test, which is how an answer finds its request. Play,
 * pause and stop differ only in their type text and share command(); status, load and seek have
 * fields of their own and write them here.
 */
#include "dravik/channels/media.h"

#include "dravik/json/json_writer.h"

namespace dravik {

CastMessage MediaChannel::message(std::string_view destination, std::string payload) const
{
    return text_message(MEDIA_NAMESPACE, m_sender_id, std::string(destination), std::move(payload));
}

Result<std::vector<media::Status>> MediaChannel::media_get_status(
    std::string_view destination, std::optional<std::int32_t> media_session_id) const
{
    std::uint32_t id = m_manager->next_request_id();
    json::JsonWriter writer;
    writer.begin_object().key("requestId").u32(id).key("type").text("GET_STATUS");
    // Without a session id the key is left out altogether; seek, in contrast, writes null for what
    // it lacks.
    if (media_session_id)
        writer.key("mediaSessionId").i32(*media_session_id);
    writer.end_object();
    return request<std::vector<media::Status>>(*m_manager, message(destination, writer.release()), wait_get_status_reply(id));
}

Result<std::vector<media::Status>> MediaChannel::media_load(
    std::string_view destination, std::string_view session_id, const Media& media) const
{
    std::uint32_t id = m_manager->next_request_id();
    json::JsonWriter writer;
    writer.begin_object().key("requestId").u32(id).key("sessionId").text(session_id).key("type").text("LOAD");
    writer.key("media");
    // write_media writes a whole object, which becomes the value of the key just written, so
    // nothing may come between the two.
    write_media(writer, convert_sent_media(media));
    writer.key("currentTime").f64(0.0).key("customData").empty_object().key("autoplay").boolean(true).end_object();
    // The test needs the media too: a status showing the same content id counts as the answer even
    // under another request id.
    return request<std::vector<media::Status>>(
        *m_manager, message(destination, writer.release()), wait_load_reply(id, media));
}

Result<media::Status> MediaChannel::command(
    std::string_view destination, std::int32_t media_session_id, std::string_view type) const
{
    std::uint32_t id = m_manager->next_request_id();
    json::JsonWriter writer;
    writer.begin_object().key("requestId").u32(id).key("mediaSessionId").i32(media_session_id).key("type").text(type);
    writer.key("customData").empty_object().end_object();
    // A status may list several sessions; the test picks the one entry with this session id.
    return request<media::Status>(
        *m_manager, message(destination, writer.release()), wait_media_command_reply(id, media_session_id));
}

Result<media::Status> MediaChannel::media_play(std::string_view destination, std::int32_t media_session_id) const
{
    return command(destination, media_session_id, "PLAY");
}

Result<media::Status> MediaChannel::media_pause(std::string_view destination, std::int32_t media_session_id) const
{
    return command(destination, media_session_id, "PAUSE");
}

Result<media::Status> MediaChannel::media_stop(std::string_view destination, std::int32_t media_session_id) const
{
    return command(destination, media_session_id, "STOP");
}

Result<media::Status> MediaChannel::media_seek(std::string_view destination, std::int32_t media_session_id,
    std::optional<float> current_time, std::optional<ResumeState> resume_state) const
{
    std::uint32_t id = m_manager->next_request_id();
    json::JsonWriter writer;
    writer.begin_object().key("requestId").u32(id).key("mediaSessionId").i32(media_session_id).key("type").text("SEEK");
    // The key is already written, so both branches below must write a value.
    writer.key("resumeState");
    if (resume_state)
        writer.text(*resume_state == ResumeState::PLAYBACK_START ? "PLAYBACK_START" : "PLAYBACK_PAUSE");
    else
        writer.null();
    writer.key("currentTime").f32_or_null(current_time).key("customData").empty_object().end_object();
    return request<media::Status>(
        *m_manager, message(destination, writer.release()), wait_media_command_reply(id, media_session_id));
}

}
