#pragma once

#include "core/json.h"
#include "core/log.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kemra::shell {

class EventHub;
class MainThread;

inline constexpr const char* LOG_STREAM_EVENT = "log://log";
// Records reach the page at most this often, each time up to
// log::STREAM_BATCH_LIMIT of them with the count of those dropped.
inline constexpr std::chrono::milliseconds LOG_STREAM_INTERVAL { 100 };

// One batch of the stream as the page gets it: {records: [{level, target,
// message}], dropped}.
Json log_stream_payload(const log::StreamBatch& batch);

// Keeps the log stream attached exactly while the page of one window (the
// main window's) listens to LOG_STREAM_EVENT, and delivers what it keeps to
// that page alone, on the main thread.
class LogStreamForwarder : public std::enable_shared_from_this<LogStreamForwarder> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static std::shared_ptr<LogStreamForwarder> start(EventHub& events, MainThread& main_thread, std::string page_label,
        Clock now = std::chrono::steady_clock::now);
    ~LogStreamForwarder();

    LogStreamForwarder(const LogStreamForwarder&) = delete;
    LogStreamForwarder& operator=(const LogStreamForwarder&) = delete;

private:
    LogStreamForwarder(EventHub& events, MainThread& main_thread, std::string page_label, Clock now);

    void listeners_changed();
    void schedule();
    void deliver();

    EventHub& m_events;
    MainThread& m_main_thread;
    std::string m_page_label;
    Clock m_now;
    bool m_attached { false };
    std::chrono::steady_clock::time_point m_last_delivery {};
};

}
