#pragma once

#include "mpv_core/video_surface.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kemra::mpv_core {

class LogLines;
class MpvHandle;
class PlayerTasks;
class StopSignal;

// The in-process player's managed state, one per process. Each mutex guards
// one field and is held only to copy, replace or take it, never across a
// libmpv call.
class MpvCoreState {
public:
    MpvCoreState();
    ~MpvCoreState();

    MpvCoreState(const MpvCoreState&) = delete;
    MpvCoreState& operator=(const MpvCoreState&) = delete;

    // The current player, shared for the length of one call; empty when none runs.
    std::shared_ptr<MpvHandle> player() const;
    std::shared_ptr<LogLines> log_lines() const { return m_log_lines; }
    std::shared_ptr<VideoSurface> video_surface() const;
    // While the current player waits for its first video to get a surface:
    // the output it takes in a window of its own should none be made (empty
    // for libmpv's choice).
    std::optional<std::string> own_window_output() const;
    // The surface made for the current player; it no longer waits for one.
    void set_video_surface(std::shared_ptr<VideoSurface> surface);
    // Where the page last asked the picture to sit, also before a surface exists.
    VideoPlacement placement() const;
    void set_placement(const VideoPlacement& placement);

    // What one running player consists of; handed in by init_libmpv and taken
    // out again by quit_libmpv.
    struct Running {
        std::shared_ptr<MpvHandle> player;
        std::shared_ptr<StopSignal> stop;
        std::unique_ptr<PlayerTasks> tasks;
        std::shared_ptr<VideoSurface> surface;
        std::optional<std::string> own_window_output {};
    };
    void install(Running running);
    // Raises the current stop signal and empties every player field.
    Running take();

    // Held for the whole of init_libmpv and quit_libmpv, so two overlapping
    // starts can never both create a player.
    std::mutex& lifecycle() { return m_lifecycle; }

private:
    // player
    mutable std::mutex m_player_mutex;
    std::shared_ptr<MpvHandle> m_player;
    // stop signal of the current player (a lowered one while none runs)
    mutable std::mutex m_stop_mutex;
    std::shared_ptr<StopSignal> m_stop;
    std::unique_ptr<PlayerTasks> m_tasks; // under m_lifecycle
    // log lines, kept across players
    std::shared_ptr<LogLines> m_log_lines;
    // the player's picture in the main window
    mutable std::mutex m_surface_mutex;
    std::shared_ptr<VideoSurface> m_surface;
    std::optional<std::string> m_own_window_output;
    VideoPlacement m_placement;

    std::mutex m_lifecycle;
};

// The empty form start-up registers: no player, a lowered stop signal, no log
// lines, no video surface.
std::shared_ptr<MpvCoreState> new_mpv_core_state();

}
