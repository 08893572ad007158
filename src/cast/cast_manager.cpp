/*
 * Holds the shared state behind casting: status and device records turned into JSON, a timer
 * thread for overdue replies, and the manager that owns the session threads. A reply state handed
 * to the timer is settled with a time-out at its deadline unless something else settled it first.
 * Timer and manager both join their threads on destruction, and both release their own mutexes
 * before they join or call out.
 */
#include "cast/cast_manager.h"

#include <utility>

namespace kemra::cast {

CastStatus CastStatus::connected_to(std::string name)
{
    CastStatus status;
    status.connected = true;
    status.device_name = std::move(name);
    return status;
}

CastStatus CastStatus::disconnected()
{
    // Every field keeps its default: not connected, no device name, "IDLE", volume 1.0, not muted.
    return {};
}

Json CastStatus::to_json() const
{
    Json out = Json::object();
    out["connected"] = connected;
    out["deviceName"] = device_name;
    out["playerState"] = player_state;
    out["currentTime"] = current_time;
    out["duration"] = duration;
    out["volume"] = volume;
    out["muted"] = muted;
    return out;
}

Json CastDevice::to_json() const
{
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["ip"] = ip;
    out["port"] = port;
    return out;
}

// The thread starts inside the constructor, so m_thread has to stay the last member: run() uses
// the mutex, the condition variable, the map and the stop flag at once.
ReplyTimer::ReplyTimer()
    : m_thread([this] { run(); })
{
}

ReplyTimer::~ReplyTimer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ReplyTimer::expire_at(std::chrono::steady_clock::time_point deadline, std::weak_ptr<ReplyState> reply)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.emplace(deadline, std::move(reply));
    }
    m_changed.notify_all();
}

void ReplyTimer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_pending.empty()) {
            m_changed.wait(lock);
            continue;
        }
        auto first = m_pending.begin();
        // The wait may end early, on a new entry or spuriously, so the loop looks up the earliest
        // deadline again. With a wait until second 30 under way, a new entry for second 10 wakes
        // it and becomes the first.
        if (std::chrono::steady_clock::now() < first->first) {
            m_changed.wait_until(lock, first->first);
            continue;
        }
        std::weak_ptr<ReplyState> due = std::move(first->second);
        m_pending.erase(first);
        // Settling runs the sender's callback, which must not hold up or re-enter expire_at()
        // under this mutex. An expired weak_ptr means the reply channel is already gone and
        // nothing is owed.
        lock.unlock();
        if (auto state = due.lock())
            state->settle(Error { texts::COMMAND_TIMED_OUT });
        lock.lock();
    }
}

CastManager::CastManager(CastTimings timings, std::filesystem::path peer_pins_file)
    : m_timings(std::move(timings))
    , m_peer_pins(std::move(peer_pins_file))
{
}

CastManager::~CastManager()
{
    // Without a sender left the running session ends on its own; its thread
    // is waited for before the fields it uses go.
    std::optional<SessionSender> last;
    {
        std::lock_guard lock(command_sender.mutex);
        last = std::move(command_sender.value.current);
        // A moved-from optional still counts as filled, so it is emptied explicitly.
        command_sender.value.current.reset();
    }
    last.reset();
    std::vector<SessionThread> threads;
    {
        std::lock_guard lock(m_threads_mutex);
        threads.swap(m_threads);
    }
    for (auto& session : threads)
        session.thread.join();
}

void CastManager::start_session_thread(std::function<void()> body)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::vector<SessionThread> finished;
    {
        std::lock_guard lock(m_threads_mutex);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            // Only threads past their body are collected, so the joins below are short and a
            // running session is never waited for.
            if (it->done->load()) {
                finished.push_back(std::move(*it));
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        m_threads.push_back({ std::thread([body = std::move(body), done] {
            body();
            done->store(true);
        }),
            done });
    }
    for (auto& session : finished)
        session.thread.join();
}

}
