#pragma once

#include <memory>
#include <thread>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::mpv_core {

class LogLines;
class MpvHandle;
class StopSignal;

// The two tasks of one in-process player, each on its own thread: the event
// task turns libmpv's events into page events and keeps the log lines; the
// status task reads the playback properties every 250 ms. Both end when the
// player's stop signal is raised; destroying this object raises it and waits
// for them.
class PlayerTasks {
public:
    PlayerTasks(shell::AppHandle& app, std::shared_ptr<MpvHandle> player, std::shared_ptr<StopSignal> stop,
        std::shared_ptr<LogLines> log_lines);
    ~PlayerTasks();

    PlayerTasks(const PlayerTasks&) = delete;
    PlayerTasks& operator=(const PlayerTasks&) = delete;

private:
    std::shared_ptr<MpvHandle> m_player;
    std::shared_ptr<StopSignal> m_stop;
    std::jthread m_event_task;
    std::jthread m_status_task;
};

}
