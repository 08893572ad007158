/*
 * Lets tests drive a channel scan without waiting for real time, and watch it from outside.
 * FakeScanClock stands in for the scan's clock, EventLog collects what it sends, and Gate holds
 * requests so that a test can see how many are under way at once. Workers and the test's own
 * thread may use these together, so their state is behind a mutex or atomic.
 */
#pragma once

#include "core/json.h"
#include "stream_probe/channel_scan.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kemra::stream_probe::testing {

// A clock whose time moves only by the scan's own waits, and whose waits
// are all recorded. Each wait still yields the processor for a moment, so
// workers held at a pause gate do not spin.
class FakeScanClock final : public ScanClock {
public:
    std::chrono::steady_clock::time_point now() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_now_ms.load()));
    }
    // Waits of several workers add up instead of overlapping: two waits of 500 ms move the time by
    // 1000 ms.
    void sleep_for(std::chrono::milliseconds duration) override
    {
        {
            // Released before the real sleep, so one worker's wait does not hold up the others or
            // sleeps().
            std::lock_guard lock(m_mutex);
            m_sleeps.push_back(duration);
        }
        m_now_ms += duration.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::chrono::milliseconds> sleeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }

private:
    std::atomic<std::int64_t> m_now_ms { 1'000'000 };
    mutable std::mutex m_mutex;
    std::vector<std::chrono::milliseconds> m_sleeps;
};

// The events a scan sent, in order.
class EventLog {
public:
    // The sink keeps a pointer to this log, so the log must outlive the scan that uses it.
    EventSink sink()
    {
        return [this](std::string_view name, const Json& payload) {
            std::lock_guard lock(m_mutex);
            m_events.push_back({ std::string(name), payload });
        };
    }
    struct Event {
        std::string name;
        Json payload;
    };
    std::vector<Event> all() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<Json> named(const std::string& name) const
    {
        std::vector<Json> found;
        // Walks a copy. The lock is already released here, and must not be held around all(),
        // which takes the same non-recursive mutex.
        for (const auto& event : all()) {
            if (event.name == name)
                found.push_back(event.payload);
        }
        return found;
    }
    // Every result of every batch, in order.
    std::vector<Json> results() const
    {
        std::vector<Json> found;
        for (const auto& batch : named("probe:batch"))
            found.insert(found.end(), batch.begin(), batch.end());
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

inline ProbeChannelInput channel(const std::string& id, const std::string& url)
{
    return ProbeChannelInput { id, "src", "Channel " + id, url, "cat", std::nullopt, std::nullopt };
}

inline std::vector<net::HttpClient> clients(std::size_t count)
{
    std::vector<net::HttpClient> made;
    for (std::size_t i = 0; i < count; ++i)
        made.push_back(net::HttpClient::create().release_value());
    return made;
}

// Holds the requests of a route until released.
class Gate {
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // Never lowered, so this counts arrivals so far, including those after opening, not only
        // requests now held.
        ++m_waiting;
        m_changed.notify_all();
        // The condition is tested before blocking, so an open() that came first is not lost. The
        // gate never closes again.
        m_changed.wait(lock, [&] { return m_open; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait_for_waiting(int count)
    {
        std::unique_lock lock(m_mutex);
        // Gives up with false after 30 s, so a scan that starts too few requests fails the test
        // instead of hanging it.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_waiting >= count; });
    }
    int waiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting { 0 };
    bool m_open { false };
};

}
