#pragma once

#include "core/json.h"
#include "mpv_core/player_events.h"
#include "mpv_windows/mpv_response.h"

#include <functional>
#include <string>
#include <string_view>

namespace kemra::mpv_windows {

inline constexpr std::string_view MPV_ERROR_EVENT = "mpv-error";
inline constexpr std::string_view MPV_TERMINATED_EVENT = "mpv-terminated";
inline constexpr std::string_view MPV_TERMINATED_MESSAGE = "MPV process terminated unexpectedly";

// The properties every connection observes, by observation id 1, 2, ...
inline constexpr const char* OBSERVED_PROPERTIES[] = { "pause", "volume", "mute", "time-pos", "duration",
    "demuxer-cache-state", "paused-for-cache", "core-idle", "vid", "video-format", "eof-reached" };

// Turns one connection's mpv events into page events. Holds that
// connection's playback status, which starts at the defaults.
class SidecarEventTranslator {
public:
    using Emit = std::function<void(std::string_view event, const Json& payload)>;
    // Queues a line for mpv without waiting; a full or closed queue drops it.
    using SendLine = std::function<void(std::string line)>;

    SidecarEventTranslator(Emit emit, SendLine send);

    void handle(const MpvEvent& event);
    const mpv_core::PlaybackStatus& status() const { return m_status; }

private:
    void end_file(const MpvEvent& event);
    void property_change(const std::string& name, const Json& data);
    void eof_reached(bool reached);
    void cache_state(const Json& data);
    void emit_end(std::string reason, std::string file_error);

    Emit m_emit;
    SendLine m_send;
    mpv_core::PlaybackStatus m_status;
    bool m_eof_signalled { false };
};

}
