/*
 * Translates mpv's events into page events, keeping a running playback status between them.
 * Property changes update that status, and the end-of-file events take their position and duration
 * from it. The end of a stream can show up as an end-file event or as the eof-reached property,
 * and both paths lead to the same page events. There is no lock here, so calls must come from one
 * thread at a time, as they do from the connection's reader.
 */
#include "mpv_windows/sidecar_events.h"

#include "core/log.h"
#include "mpv_error_parse/error_messages.h"

namespace kemra::mpv_windows {

namespace {

namespace events = mpv_core::events;

// A value of another type gives the fallback instead of the exception get() would throw.
double number_or(const Json& data, double fallback)
{
    return data.is_number() ? data.get<double>() : fallback;
}

bool is_true(const Json& data)
{
    return data.is_boolean() && data.get<bool>();
}

}

SidecarEventTranslator::SidecarEventTranslator(Emit emit, SendLine send)
    : m_emit(std::move(emit))
    , m_send(std::move(send))
{
}

void SidecarEventTranslator::handle(const MpvEvent& event)
{
    if (event.event == "seek") {
        m_emit(events::SEEK, true);
    } else if (event.event == "playback-restart") {
        m_emit(events::PLAYBACK_RESTART, true);
    } else if (event.event == "file-loaded") {
        // Subtitles start off on every newly loaded file; nobody awaits the reply.
        m_send(Json { { "command", { "set_property", "sid", "no" } } }.dump());
        // That command carries no request_id. Ids handed to callers start at 1, so its reply
        // cannot be taken for one of theirs.
        m_emit(events::FILE_LOADED, true);
    } else if (event.event == "end-file") {
        end_file(event);
    } else if (event.event == "property-change" && event.name && event.data) {
        // A change whose data is null does not get here, since the parser treats null as absent;
        // the old value stays and no status is sent. Otherwise the status goes out after the
        // update, even for a property that changes none of its fields.
        property_change(*event.name, *event.data);
        m_emit(events::STATUS, m_status);
    }
}

// Position and duration are the last ones observed, as mpv's event is not read for them.
void SidecarEventTranslator::emit_end(std::string reason, std::string file_error)
{
    m_emit(events::END_FILE, mpv_core::MpvEndFile { std::move(reason), std::move(file_error), m_status.position,
                                  m_status.duration });
}

void SidecarEventTranslator::end_file(const MpvEvent& event)
{
    std::string reason = event.reason.value_or("");
    std::string file_error = event.file_error.value_or("");
    emit_end(reason, file_error);
    if (auto message = mpv_error_parse::classify_end_file_error(reason, file_error))
        m_emit(events::END_FILE_ERROR, *message);
    // "eof" sends the end-file event and then stream-ended; a reason outside these three, such as
    // "stop", sends no stream-ended. An absent reason was turned into empty text above and does
    // not match either.
    if (event.reason && (reason == "eof" || reason == "error" || reason == "network")) {
        log::logger("kemra::mpv_windows")
            ->info("[MPV] Stream ended unexpectedly (reason={}), emitting mpv-stream-ended", reason);
        m_emit(events::STREAM_ENDED, nullptr);
    }
}

// Data of an unexpected type sets a default: volume becomes 100, position and duration 0, and
// flags count as false, so a non-boolean "pause" reads as playing.
void SidecarEventTranslator::property_change(const std::string& name, const Json& data)
{
    auto& status = m_status;
    if (name == "pause")
        status.playing = !is_true(data);
    else if (name == "mute")
        status.muted = is_true(data);
    else if (name == "core-idle")
        status.core_idle = is_true(data);
    else if (name == "paused-for-cache")
        status.paused_for_cache = is_true(data);
    else if (name == "volume")
        status.volume = number_or(data, 100.0);
    else if (name == "time-pos")
        status.position = number_or(data, 0.0);
    else if (name == "duration")
        status.duration = number_or(data, 0.0);
    else if (name == "vid")
        status.video_track_id = data;
    else if (name == "video-format")
        status.video_format = data.is_string() ? std::optional(data.get<std::string>()) : std::nullopt;
    else if (name == "eof-reached")
        eof_reached(is_true(data));
    else if (name == "demuxer-cache-state")
        cache_state(data);
}

void SidecarEventTranslator::eof_reached(bool reached)
{
    m_status.eof_reached = reached;
    // Signals only on the change to true: the values true, true, false, true signal twice. With
    // keep-open mpv holds the file at its end, so the end is announced from here.
    if (reached && !m_eof_signalled) {
        emit_end("eof", "");
        log::logger("kemra::mpv_windows")->info("[MPV] EOF reached (keep-open holding file), emitting mpv-stream-ended");
        m_emit(events::STREAM_ENDED, nullptr);
    }
    m_eof_signalled = reached;
}

void SidecarEventTranslator::cache_state(const Json& data)
{
    if (!data.is_object())
        return;
    // A missing or non-numeric bound counts as 0.
    double start = number_or(data.value("cache-start", Json()), 0.0);
    double end = number_or(data.value("cache-end", Json()), 0.0);
    // An inverted range is treated as empty: start 10 and end 5 give 0, and nothing is emitted.
    double cached = end - start > 0 ? end - start : 0.0;
    if (cached <= 0)
        return;
    double position = m_status.position;
    // With start 10, end 70 and position 40, 60 seconds are cached and playback is 30 behind. A
    // position past the cached end gives 0, not a negative number.
    double behind = end - position > 0 ? end - position : 0.0;
    m_emit(events::TIMESHIFT_UPDATE, mpv_core::TimeshiftUpdate { start, end, position, behind, cached });
}

}
