#include "mpv_core/mpv_core_state.h"

#include "mpv_core/log_lines.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/player_tasks.h"
#include "mpv_core/stop_signal.h"
#include "mpv_core/video_surface.h"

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
    }
    m_tasks = std::move(running.tasks);
}

MpvCoreState::Running MpvCoreState::take()
{
    Running running;
    {
        std::lock_guard lock(m_stop_mutex);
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
    }
    running.tasks = std::move(m_tasks);
    return running;
}

std::shared_ptr<MpvCoreState> new_mpv_core_state()
{
    return std::make_shared<MpvCoreState>();
}

}
