/*
 * Stands in for the real recorder so that a test decides when each run ends. record() blocks its
 * calling thread until the run's entry in m_active holds an ending, which finish() or
 * request_stop() puts there from another thread. One mutex guards the lists and the map, and each
 * change to m_started or m_active is followed by a wake-up of the waiters. The lists are handed
 * out as copies, so a test can read them while runs go on.
 */
#pragma once

#include "dvr/scheduler/recorder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace kemra::dvr {

// A recorder whose runs last until the test ends them or a stop is asked for;
// a stopped run answers Stopped, one ended by the test what it was told.
class FakeRecorder final : public Recorder {
public:
    RunEnding record(const DvrSchedule& schedule) override
    {
        std::unique_lock lock(m_mutex);
        m_started.push_back(schedule.id);
        m_active[schedule.id] = std::nullopt;
        // A stop that came before the run is used up here. All notes for the id go at once, so two
        // early stops end one run, not two.
        if (std::erase(m_early_stops, schedule.id) > 0)
            m_active[schedule.id] = STOPPED;
        m_changed.notify_all();
        // The condition is tested before the first sleep, so a run stopped early returns without
        // blocking.
        m_changed.wait(lock, [&] { return m_active.at(schedule.id).has_value(); });
        auto outcome = *m_active.at(schedule.id);
        m_active.erase(schedule.id);
        m_changed.notify_all();
        return outcome;
    }

    std::vector<std::int64_t> active_schedule_ids() override
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::int64_t> ids;
        for (const auto& [id, outcome] : m_active)
            ids.push_back(id);
        return ids;
    }

    void request_stop(std::int64_t schedule_id) override
    {
        std::lock_guard lock(m_mutex);
        m_stops.push_back(schedule_id);
        // Three cases: an unknown id is noted for a run still to come, a run without an ending
        // gets STOPPED, and a run that already has an ending keeps it.
        if (auto found = m_active.find(schedule_id); found == m_active.end())
            m_early_stops.push_back(schedule_id); // its task has not reached the recorder yet
        else if (!found->second)
            found->second = STOPPED;
        m_changed.notify_all();
    }

    void report(DvrEvent event) override
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(event));
    }

    std::vector<DvrEvent> reports()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

    // Ends a running recording the way `outcome` says.
    void finish(std::int64_t schedule_id, RunEnding outcome)
    {
        std::lock_guard lock(m_mutex);
        // An id that is not active is ignored, not remembered as an early stop is, so the run must
        // have begun, which wait_active() can tell.
        if (auto found = m_active.find(schedule_id); found != m_active.end())
            found->second = std::move(outcome);
        m_changed.notify_all();
    }

    // Waits (bounded, so a broken test fails rather than hangs) until `count`
    // runs have begun.
    bool wait_started(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_started.size() >= count; });
    }

    // Looks for a run that is inside record() now, whereas wait_started() also counts those that
    // have ended.
    bool wait_active(std::int64_t schedule_id, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_active.contains(schedule_id); });
    }

    std::vector<std::int64_t> started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    std::vector<std::int64_t> stops()
    {
        std::lock_guard lock(m_mutex);
        return m_stops;
    }

private:
    static inline const RunEnding STOPPED { RunEnd::Stopped, "Recording cancelled by user" };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::int64_t> m_started;
    std::vector<std::int64_t> m_stops;
    std::vector<std::int64_t> m_early_stops;
    std::vector<DvrEvent> m_reports;
    // The runs inside record(): nullopt while one goes on, then the ending it will return with.
    std::map<std::int64_t, std::optional<RunEnding>> m_active;
};

}
