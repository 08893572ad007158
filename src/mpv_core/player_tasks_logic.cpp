/*
 * Decides which page events follow from the player's events and property readings, without calling
 * libmpv itself. PlayerEventHandler holds back a failed end of file until the next start, the next
 * failure or the end of the batch settles it, while StatusTracker compares each reading with the
 * one before and returns the events for its caller to emit. Neither class locks, so an instance
 * must stay on one thread.
 */
#include "mpv_core/player_tasks_logic.h"

#include "mpv_core/player_events.h"
#include "core/redact.h"
#include "mpv_error_parse/error_messages.h"

#include <fmt/format.h>

#include <cmath>

namespace kemra::mpv_core {

namespace {

constexpr double SEEK_JUMP_SECONDS = 2.0;

std::string_view trim_end(std::string_view text)
{
    auto last = text.find_last_not_of(" \t\n\r\f\v");
    return last == std::string_view::npos ? std::string_view {} : text.substr(0, last + 1);
}

}

PlayerEventHandler::PlayerEventHandler(EmitEvent emit, std::shared_ptr<LogLines> lines)
    : m_emit(std::move(emit))
    , m_lines(std::move(lines))
{
}

void PlayerEventHandler::on_log_message(std::string_view prefix, std::string_view level, std::string_view text)
{
    // Repeated log lines with the same HTTP error emit it once. It is emitted again after a
    // different error came between, or after a new file's start cleared the memory.
    if (auto message = mpv_error_parse::parse_http_error(text); message && message != m_last_http_error) {
        m_emit(events::HTTP_ERROR, *message);
        m_last_http_error = std::move(message);
    }
    m_lines->append(fmt::format("[{}:{}] {}", prefix, level, redact_text(trim_end(text))));
}

void PlayerEventHandler::on_start_file()
{
    // Settling must come before the reset: the old file's pending end still needs to see its HTTP
    // error, or the generic message would be sent as well.
    settle_end_of_file();
    m_last_http_error.reset();
}

void PlayerEventHandler::on_end_file_error(double position, double duration)
{
    // Two failures can fall into one batch; the earlier one is reported here before its values are
    // overwritten.
    settle_end_of_file();
    m_pending_end = std::pair { position, duration };
}

void PlayerEventHandler::on_file_loaded()
{
    m_emit(events::FILE_LOADED, true);
}

void PlayerEventHandler::on_drained()
{
    settle_end_of_file();
}

void PlayerEventHandler::settle_end_of_file()
{
    if (!m_pending_end)
        return;
    auto [position, duration] = *m_pending_end;
    // Cleared at once, so later calls for the same end of file find nothing to report.
    m_pending_end.reset();
    if (!m_last_http_error)
        m_emit(events::END_FILE_ERROR, *mpv_error_parse::classify_end_file_error("error", ""));
    m_emit(events::END_FILE, MpvEndFile { "error", std::string(), position, duration });
    m_emit(events::STREAM_ENDED, nullptr);
}

std::vector<std::pair<std::string_view, Json>> StatusTracker::cycle(const StatusReading& r)
{
    std::vector<std::pair<std::string_view, Json>> out;
    if (m_previous_core_idle && !r.core_idle)
        out.emplace_back(events::PLAYBACK_RESTART, true);
    m_previous_core_idle = r.core_idle;

    // Normal playback moves about 0.25 s between cycles, so more than 2 s in either direction
    // counts as a seek. The position is recorded while the core is idle too, so a jump seen then
    // is not reported afterwards.
    if (!r.core_idle && std::fabs(r.time_pos - m_previous_time_pos) > SEEK_JUMP_SECONDS)
        out.emplace_back(events::SEEK, true);
    m_previous_time_pos = r.time_pos;

    // Only the change to true counts; eof-reached may stay true for many cycles.
    if (r.eof_reached && !m_previous_eof_reached) {
        out.emplace_back(events::END_FILE, MpvEndFile { "eof", std::nullopt, r.time_pos, r.duration });
        out.emplace_back(events::STREAM_ENDED, nullptr);
    }
    m_previous_eof_reached = r.eof_reached;

    if (r.cache_duration) {
        TimeshiftUpdate update;
        update.cache_start = r.cache_start.value_or(0.0);
        // Position 100 with 12 s cached and no known end gives 112. With a start of 90 the cached
        // duration is then max(22, 12) = 22, and the position lies 12 s behind live.
        update.cache_end = r.cache_end.value_or(r.time_pos + *r.cache_duration);
        update.time_pos = r.time_pos;
        // fmax answers the other value when one of them is not a number.
        update.cached_duration = std::fmax(update.cache_end - update.cache_start, *r.cache_duration);
        update.behind_live = std::fmax(update.cache_end - r.time_pos, 0.0);
        if (update.cached_duration > 0)
            out.emplace_back(events::TIMESHIFT_UPDATE, update);
    }

    PlaybackStatus status;
    status.playing = !r.pause;
    status.volume = r.volume;
    status.muted = r.mute;
    status.position = r.time_pos;
    status.duration = r.duration;
    status.paused_for_cache = r.paused_for_cache;
    status.core_idle = r.core_idle;
    status.eof_reached = r.eof_reached;
    status.video_format = r.video_format;
    status.video_track_id = r.video_track_id;
    out.emplace_back(events::STATUS, status);
    return out;
}

}
