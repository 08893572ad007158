#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "dvr/scheduler/recorder.h"
#include "dvr/schedules.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kemra::dvr {

inline constexpr std::chrono::milliseconds POLL_INTERVAL { 30'000 };
// A schedule is due from this long before its padded start.
inline constexpr std::int64_t DUE_WINDOW_SEC = 60;
// A start missed by at most this long is still made up.
inline constexpr std::int64_t MISSED_GRACE_SEC = 300;

// A next occurrence whose re-read or insert fails is tried this often, this far apart.
inline constexpr int NEXT_OCCURRENCE_TRIES = 3;
inline constexpr std::chrono::milliseconds NEXT_OCCURRENCE_RETRY_PAUSE { 500 };

struct SchedulerOptions {
    UnixClock clock; // none: the database's clock
    std::chrono::milliseconds interval = POLL_INTERVAL;
    std::chrono::milliseconds retry_pause = NEXT_OCCURRENCE_RETRY_PAUSE;
};

// Turns stored schedules into running recordings: a job on its own thread
// ticks every interval, starts each due schedule as a recording task on a
// thread of its own, and gives recurring schedules their next occurrence.
class Scheduler {
public:
    Scheduler(std::shared_ptr<DvrDatabase> db, std::shared_ptr<Recorder> recorder, SchedulerOptions options = {});
    // Stops the job; recording tasks go on to their end.
    ~Scheduler();

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Checks once at once, then starts the job. A second start changes nothing.
    Result<void> start();
    // Ends the job and waits for it; does nothing when it does not run.
    void stop();
    bool running() const { return m_job.joinable(); }

    // One check: starts the due schedules and marks the missed ones failed.
    Result<void> tick();
    // Marks a waiting schedule recording and starts its recording task. A
    // schedule no longer waiting was started already: nothing happens.
    Result<void> start_recording(DvrSchedule schedule);

    // From now on a recording that ends by a stop was stopped because the
    // program quits: it is no cancel, so a recurring schedule still gets its
    // next occurrence, whatever status its run wrote.
    void mark_quitting();

    // Waits until the recording tasks of `ids` have ended or `deadline` has
    // passed; answers the ids whose task still runs.
    std::vector<std::int64_t> wait_for_tasks(const std::vector<std::int64_t>& ids, std::chrono::steady_clock::time_point deadline);
    // The schedule ids whose recording task runs now.
    std::vector<std::int64_t> running_tasks() const;

    const std::shared_ptr<DvrDatabase>& db() const;
    const std::shared_ptr<Recorder>& recorder() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::chrono::milliseconds m_interval;
    std::jthread m_job;
};

// Adds the next occurrence of a recurring schedule after `now`: same length,
// paddings, names and recurrence, no stream URL. Nothing for a single one.
Result<void> reschedule_recurring_recording(const DvrDatabase& database, const DvrSchedule& schedule, std::int64_t now);

// Marks failed the schedules left recording by an earlier run of the program,
// which no recording of this one holds; recurring ones get their next occurrence.
Result<void> fail_stale_recordings(
    const DvrDatabase& database, std::int64_t now, std::chrono::milliseconds retry_pause = NEXT_OCCURRENCE_RETRY_PAUSE);

}
