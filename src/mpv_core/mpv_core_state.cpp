/*
 * Holds what one running in-process player consists of and hands it over as a whole. install puts
 * a player's parts in, the getters give out shares or copies under short locks, and take raises
 * the stop signal before it pulls the parts out again. Both leave the log lines and the placement
 * alone, so these carry over to the next player. The tasks have no mutex of their own, so install
 * and take must run with the lifecycle mutex held.
 */
#include "mpv_core/mpv_core_state.h"

#include "mpv_core/log_lines.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/player_tasks.h"
#include "mpv_core/stop_signal.h"
#include "mpv_core/video_surface.h"

#include <utility>

namespace kemra::mpv_core {

MpvCoreState::MpvCoreState()
    : m_stop(std::make_shared<StopSignal>())
    , m_log_lines(std::make_shared<LogLines>())
{
}

// A player still running here (quit_libmpv was never called) ends with its
// tasks; its video surface went with the window.
MpvCoreState::~MpvCoreState()
{
    std::lock_guard lock(m_lifecycle);
    auto running = take();
    // Members of Running are destroyed in reverse order, so without this reset the surface share
    // would go before the tasks.
    running.tasks.reset();
}

std::shared_ptr<MpvHandle> MpvCoreState::player() const
{
    std::lock_guard lock(m_player_mutex);
    return m_player;
}

std::shared_ptr<VideoSurface> MpvCoreState::video_surface() const
{
    std::lock_guard lock(m_surface_mutex);
    return m_surface;
}

std::optional<std::string> MpvCoreState::own_window_output() const
{
    std::lock_guard lock(m_surface_mutex);
    return m_own_window_output;
}

void MpvCoreState::set_video_surface(std::shared_ptr<VideoSurface> surface)
{
    std::lock_guard lock(m_surface_mutex);
    m_surface = std::move(surface);
    m_own_window_output.reset();
}

VideoPlacement MpvCoreState::placement() const
{
    std::lock_guard lock(m_surface_mutex);
    return m_placement;
}

void MpvCoreState::set_placement(const VideoPlacement& placement)
{
    std::lock_guard lock(m_surface_mutex);
    m_placement = placement;
}

// Expects an emptied state: an old stop signal would be replaced here without being raised.
void MpvCoreState::install(Running running)
{
    {
        std::lock_guard lock(m_player_mutex);
        m_player = std::move(running.player);
    }
    {
        std::lock_guard lock(m_stop_mutex);
        m_stop = std::move(running.stop);
    }
    {
        std::lock_guard lock(m_surface_mutex);
        m_surface = std::move(running.surface);
        m_own_window_output = std::move(running.own_window_output);
    }
    m_tasks = std::move(running.tasks);
}

MpvCoreState::Running MpvCoreState::take()
{
    Running running;
    {
        std::lock_guard lock(m_stop_mutex);
        // Raised first, so whoever shares the signal can see it before the player field empties.
        // The raised signal stays in m_stop until install brings another.
        m_stop->raise();
        running.stop = m_stop;
    }
    {
        std::lock_guard lock(m_player_mutex);
        running.player = std::move(m_player);
    }
    {
        std::lock_guard lock(m_surface_mutex);
        running.surface = std::move(m_surface);
        running.own_window_output = std::exchange(m_own_window_output, std::nullopt);
    }
    running.tasks = std::move(m_tasks);
    return running;
}

std::shared_ptr<MpvCoreState> new_mpv_core_state()
{
    return std::make_shared<MpvCoreState>();
}

}
