#pragma once

#include "core/json.h"
#include "mpv_core/log_lines.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kemra::mpv_core {

using EmitEvent = std::function<void(std::string_view event, const Json& payload)>;

// What the event task makes of libmpv's events, apart from reading them.
//
// libmpv hands out queued events before buffered log lines, so the HTTP error
// line of a failed open arrives after its end of file. An end of file with an
// error is therefore settled only once the events waiting with it are read
// (the end of a drain, or the next file's start): an HTTP error found by then
// suppresses the generic error message.
class PlayerEventHandler {
public:
    PlayerEventHandler(EmitEvent emit, std::shared_ptr<LogLines> lines);

    void on_log_message(std::string_view prefix, std::string_view level, std::string_view text);
    void on_start_file();
    // An end of file with the reason "error", with the position at that moment.
    void on_end_file_error(double position, double duration);
    void on_file_loaded();
    // No further event is waiting.
    void on_drained();

private:
    void settle_end_of_file();

    EmitEvent m_emit;
    std::shared_ptr<LogLines> m_lines;
    std::optional<std::string> m_last_http_error;
    std::optional<std::pair<double, double>> m_pending_end;
};

// One status cycle's reads; each falls back to its default when unreadable.
struct StatusReading {
    bool pause { true };
    double volume { 100.0 };
    bool mute { false };
    double time_pos { 0.0 };
    double duration { 0.0 };
    bool paused_for_cache { false };
    bool core_idle { true };
    bool eof_reached { false };
    std::optional<std::string> video_format;
    std::optional<Json> video_track_id;
    std::optional<double> cache_duration; // demuxer-cache-duration
    std::optional<double> cache_start;
    std::optional<double> cache_end;
};

// What the status task emits for each cycle, in emission order; it keeps the
// previous core-idle, eof-reached and time-pos between cycles.
class StatusTracker {
public:
    std::vector<std::pair<std::string_view, Json>> cycle(const StatusReading& reading);

private:
    bool m_previous_core_idle { true };
    bool m_previous_eof_reached { false };
    double m_previous_time_pos { 0.0 };
};

}
