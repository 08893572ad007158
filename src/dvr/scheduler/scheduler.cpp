/*
 * Polls the database for due schedules, runs each recording on its own detached thread and, once a
 * run is over, adds the next occurrence of a recurring schedule. The job thread and the recording
 * threads hold the Shared block by shared pointer, so they can go on after the Scheduler is gone.
 * Races between polls, direct starts and cancels are settled by change_schedule_status, which
 * moves a row on from an expected status and tells whether it did. Stopping the scheduler ends the
 * polling alone; at quit, mark_quitting comes before the recordings are asked to stop, and
 * wait_for_tasks then waits for their threads.
 */
#include "dvr/scheduler/scheduler.h"

#include "core/log.h"
#include "core/rfc2822.h"
#include "dvr/logger.h"
#include "dvr/scheduler/recurrence.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace kemra::dvr {

// What the job and every recording task hold: they outlive neither the
// database nor the recorder, and never touch the Scheduler itself.
struct Scheduler::Shared {
    std::shared_ptr<DvrDatabase> db;
    std::shared_ptr<Recorder> recorder;
    UnixClock clock;
    std::chrono::milliseconds retry_pause = NEXT_OCCURRENCE_RETRY_PAUSE;
    // Atomic because recording threads read it without taking the mutex. Nothing here sets it back
    // to false.
    std::atomic<bool> quitting { false };

    // Guards the tasks map, and is the mutex that wait_for_tasks waits with on task_ended.
    mutable std::mutex mutex;
    std::condition_variable task_ended;
    // A count rather than a mere set of ids, so an id registered twice stays listed until its last
    // registration is gone.
    std::map<std::int64_t, int> tasks; // schedule id -> running recording tasks

    // Without a clock in the options the database's time is used.
    std::int64_t now() const { return clock ? clock() : db->now(); }
};

namespace {

using Shared = Scheduler::Shared;

// Leaves the task registry when the task ends, however it ends.
class TaskRegistration {
public:
    TaskRegistration(std::shared_ptr<Shared> shared, std::int64_t id)
        : m_shared(std::move(shared))
        , m_id(id)
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->tasks[m_id];
    }
    ~TaskRegistration()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            if (--m_shared->tasks[m_id] <= 0)
                m_shared->tasks.erase(m_id);
        }
        // Notifies after the lock is released, so a woken waiter can take the mutex at once. The
        // m_shared member keeps the condition variable alive through this call even if this was
        // the last holder.
        m_shared->task_ended.notify_all();
    }
    // A copy would count down twice for one count up, so the registration is shared through a
    // pointer instead.
    TaskRegistration(const TaskRegistration&) = delete;
    TaskRegistration& operator=(const TaskRegistration&) = delete;

private:
    std::shared_ptr<Shared> m_shared;
    std::int64_t m_id;
};

// Adds the next occurrence of a recurring row, trying the insert a few times.
Result<void> add_next_occurrence(const DvrDatabase& database, const DvrSchedule& row, std::int64_t now, std::chrono::milliseconds pause)
{
    Result<void> added;
    for (int attempt = 1; attempt <= NEXT_OCCURRENCE_TRIES; ++attempt) {
        // Pauses between tries, not before the first. The sleep blocks the calling thread, which
        // is the polling thread when fail_missed_schedules comes here during a poll.
        if (attempt > 1)
            std::this_thread::sleep_for(pause);
        // A schedule that does not recur succeeds on the first try without an insert, so callers
        // need not check for recurrence first.
        added = reschedule_recurring_recording(database, row, now);
        if (added)
            break;
        logger()->warn("Could not add the next occurrence of schedule {} (try {} of {}): {}", row.id, attempt,
            NEXT_OCCURRENCE_TRIES, added.error().message);
    }
    return added;
}

// The chain of a recurring schedule ends here: the page is told, not only the log.
void report_lost_occurrence(const Shared& shared, const DvrSchedule& schedule, const std::string& error)
{
    logger()->error("Failed to reschedule recurring recording: {}", error);
    shared.recorder->report(DvrEvent::failed(
        schedule, fmt::format("The next recording of '{}' could not be scheduled: {}", schedule.program_title, error)));
}

// Once a run has ended: the reloaded row decides whether a next occurrence
// comes and from which times. A failed re-read is tried again like the insert.
void schedule_next_occurrence(const std::shared_ptr<Shared>& shared, const DvrSchedule& schedule, bool stopped_at_quit)
{
    std::string error;
    for (int attempt = 1; attempt <= NEXT_OCCURRENCE_TRIES; ++attempt) {
        if (attempt > 1)
            std::this_thread::sleep_for(shared->retry_pause);
        // There are three answers: an error is tried again, an empty value means the row is gone,
        // and a row decides what comes next.
        auto reloaded = get_schedule(*shared->db, schedule.id);
        if (reloaded && !reloaded.value())
            return; // deleted while it recorded
        if (reloaded) {
            const auto& row = *reloaded.value();
            // A canceled row ends the chain, except when the run was stopped because the program
            // quits: the recurrence then goes on with its next occurrence.
            if (row.status == ScheduleStatus::Canceled && !stopped_at_quit)
                return;
            // Works from the reloaded row, so changes made to the schedule while it recorded carry
            // over. The time is read now, after the run, so the new start lies after the
            // recording's actual end.
            auto next = add_next_occurrence(*shared->db, row, shared->now(), shared->retry_pause);
            if (!next)
                report_lost_occurrence(*shared, schedule, next.error().message);
            // The insert has had its own tries, so this loop does not repeat it even when it
            // failed.
            return;
        }
        error = fmt::format("could not re-read schedule {}: {}", schedule.id, reloaded.error().message);
        logger()->warn("Could not re-read schedule {} after its recording (try {} of {}): {}", schedule.id, attempt,
            NEXT_OCCURRENCE_TRIES, reloaded.error().message);
    }
    // Without the row only the recording's own copy tells whether one was due.
    if (recurrence_step_days(schedule.recurrence))
        report_lost_occurrence(*shared, schedule, error);
}

// The body of a recording thread: it blocks in the recorder until the run ends, settles the
// schedule's status and then sees to the next occurrence.
void run_recording_task(const std::shared_ptr<Shared>& shared, const DvrSchedule& schedule)
{
    auto log = logger();
    log->debug("[DVR Scheduler] Recording task spawned for ID {}: {}", schedule.id, schedule.program_title);
    auto outcome = shared->recorder->record(schedule);
    switch (outcome.end) {
    case RunEnd::Completed:
        log->debug("[DVR Scheduler] Recording completed successfully for ID {}", schedule.id);
        break;
    case RunEnd::Failed:
        log->error("Recording failed for {}: {}", schedule.program_title, outcome.message);
        // Only a schedule still recording: a cancel that came meanwhile stays.
        if (auto marked = change_schedule_status(*shared->db, schedule.id, ScheduleStatus::Recording, ScheduleStatus::Failed); !marked)
            log->error("Failed to update schedule status: {}", marked.error().message);
        break;
    case RunEnd::Stopped:
        // The user's cancel has marked the schedule canceled already; a stop
        // at quit leaves it to the stop routine.
        log->info("Recording stopped for {}: {}", schedule.program_title, outcome.message);
        break;
    }

    // The quitting flag counts for a stopped run alone. A run that completed or failed during quit
    // follows the ordinary rule, in which a canceled row gets no next occurrence.
    schedule_next_occurrence(shared, schedule, outcome.end == RunEnd::Stopped && shared->quitting);
}

Result<void> start_recording(const std::shared_ptr<Shared>& shared, DvrSchedule schedule)
{
    auto log = logger();
    log->debug("[DVR Scheduler] start_recording called for ID {}: {}", schedule.id, schedule.program_title);
    log->info("Starting recording: {} - {} on {}", schedule.program_title, schedule.channel_name, schedule.channel_id);
    log->debug("[DVR Scheduler] Updating schedule status to Recording...");
    // Only a waiting schedule becomes recording: of two starts racing for
    // one schedule, the second finds it started and leaves it.
    if (!KEMRA_TRY(change_schedule_status(*shared->db, schedule.id, ScheduleStatus::Scheduled, ScheduleStatus::Recording))) {
        log->debug("[DVR Scheduler] Schedule {} is no longer waiting; not started again", schedule.id);
        // Losing the race is a success for the caller, since the schedule has already been dealt
        // with elsewhere.
        return {};
    }
    // Brings the local copy in line with the row just changed, because the recorder is handed this
    // copy.
    schedule.status = ScheduleStatus::Recording;
    log->debug("[DVR Scheduler] Status updated, spawning recording task...");
    // Kept apart because the schedule is moved into the thread below, while the catch block still
    // needs the id.
    auto id = schedule.id;
    // Registered before the thread exists, so the task is already visible to wait_for_tasks when
    // this function returns. The entry goes when both the pointer here and the thread's copy are
    // gone, which also covers a thread that could not be created.
    auto registration = std::make_shared<TaskRegistration>(shared, id);
    // The row already says Recording at this point. If no thread can be created it is moved to
    // Failed, as otherwise it would look like a running recording that no task will ever finish.
    try {
        std::thread([shared, registration, schedule = std::move(schedule)] { run_recording_task(shared, schedule); }).detach();
    } catch (const std::system_error& error) {
        (void)change_schedule_status(*shared->db, id, ScheduleStatus::Recording, ScheduleStatus::Failed);
        return Error::format("Failed to start the recording task: {}", error.what());
    }
    return {};
}

// Missed schedules would stay waiting for ever and keep every tick busy.
void fail_missed_schedules(const Shared& shared, std::int64_t now)
{
    auto log = logger();
    auto missed = get_missed_schedules(*shared.db, now, DUE_WINDOW_SEC, MISSED_GRACE_SEC);
    if (!missed) {
        log->error("Failed to read missed schedules: {}", missed.error().message);
        return;
    }
    for (const auto& schedule : missed.value()) {
        // A failure to mark one schedule is logged and the loop goes on, so it does not hold up
        // the others.
        auto marked = change_schedule_status(*shared.db, schedule.id, ScheduleStatus::Scheduled, ScheduleStatus::Failed);
        if (!marked) {
            log->error("Failed to mark missed schedule {}: {}", schedule.id, marked.error().message);
            continue;
        }
        // The row left the waiting state after the query, for example through a cancel, so it is
        // neither reported nor rescheduled here.
        if (!marked.value())
            continue;
        log->warn("Schedule {} ('{}') missed its start at {}; marked failed", schedule.id, schedule.program_title,
            rfc2822_utc(schedule.scheduled_start));
        // Passes over all missed repeats in one go: a daily schedule that is three days and one
        // hour late moves four steps and gets a single new row starting 23 hours from now.
        if (auto next = add_next_occurrence(*shared.db, schedule, now, shared.retry_pause); !next)
            report_lost_occurrence(shared, schedule, next.error().message);
    }
}

Result<void> tick(const std::shared_ptr<Shared>& shared)
{
    auto log = logger();
    // Read once for the whole poll, so the due query and the missed check judge the schedules by
    // the same moment.
    auto now = shared->now();
    log->debug("[DVR Scheduler] Polling at timestamp: {} ({})", now, rfc2822_utc(now));
    auto count = KEMRA_TRY(count_scheduled(*shared->db));
    log->debug("[DVR Scheduler] Found {} scheduled recordings", count);
    // The missed check is skipped too, since it acts on schedules that are still waiting.
    if (count == 0)
        return {};

    log->debug("[DVR Scheduler] Looking for recordings between {} and {} (window: ±{}s)", now - DUE_WINDOW_SEC,
        now + DUE_WINDOW_SEC, DUE_WINDOW_SEC);
    auto due = KEMRA_TRY(get_scheduled_recordings(*shared->db, now, DUE_WINDOW_SEC, MISSED_GRACE_SEC));
    log->debug("[DVR Scheduler] Found {} recordings ready to start", due.size());
    for (const auto& schedule : due) {
        log->debug("[DVR Scheduler]   - ID {}: {} (start: {}, end: {}, actual_start: {})", schedule.id, schedule.program_title,
            schedule.scheduled_start, schedule.scheduled_end, schedule.scheduled_start - schedule.start_padding_sec);
    }
    if (!due.empty())
        log->info("Found {} recording(s) ready to start", due.size());
    // Each entry is moved into start_recording, so the list must not be read after this loop. A
    // start that fails is logged and the remaining ones are still tried.
    for (auto& schedule : due) {
        log->debug("[DVR Scheduler] About to start recording ID {}: {}", schedule.id, schedule.program_title);
        if (auto started = start_recording(shared, std::move(schedule)); !started) {
            log->error("Failed to start recording: {}", started.error().message);
            log->debug("[DVR Scheduler] ERROR: Failed to start recording: {}", started.error().message);
        } else {
            log->debug("[DVR Scheduler] Recording started successfully");
        }
    }
    fail_missed_schedules(*shared, now);
    return {};
}

}

// Fills the shared block but starts no thread; polling begins with start().
Scheduler::Scheduler(std::shared_ptr<DvrDatabase> db, std::shared_ptr<Recorder> recorder, SchedulerOptions options)
    : m_shared(std::make_shared<Shared>())
    , m_interval(options.interval)
{
    m_shared->db = std::move(db);
    m_shared->recorder = std::move(recorder);
    m_shared->clock = std::move(options.clock);
    m_shared->retry_pause = options.retry_pause;
}

// Destroying the jthread requests its stop and joins it, so the polling job does not outlive the
// Scheduler. Detached recording threads are not waited for.
Scheduler::~Scheduler() = default;

Result<void> Scheduler::start()
{
    auto log = logger();
    if (running()) {
        log->warn("Scheduler already running");
        return {};
    }
    log->info("Starting DVR scheduler (polling every {} seconds)",
        std::chrono::duration_cast<std::chrono::seconds>(m_interval).count());
    // The first poll runs on the caller's thread, so due recordings begin without waiting out an
    // interval. Its failure is logged and does not keep the job from starting.
    if (auto checked = dvr::tick(m_shared); !checked)
        log->error("Error in initial poll: {}", checked.error().message);
    try {
        // Captures copies of the shared pointer and the interval instead of this, in keeping with
        // the rule stated at Shared.
        m_job = std::jthread([shared = m_shared, interval = m_interval](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            // The steady clock keeps the polling rhythm free of wall clock changes. With an
            // interval of 60 s, a poll due at second 100 that ends at second 250 sets next to the
            // larger of 160 and 250, so one poll follows at once and not several.
            auto next = std::chrono::steady_clock::now() + interval;
            std::unique_lock lock(mutex);
            // An interruptible sleep: the mutex is local and the predicate is constantly false, so
            // the wait ends at the deadline or on a stop request. It returns false in both cases,
            // and the check inside the loop tells them apart.
            while (!wake.wait_until(lock, stop, next, [] { return false; })) {
                if (stop.stop_requested())
                    break;
                if (auto checked = dvr::tick(shared); !checked)
                    logger()->error("Error polling schedules: {}", checked.error().message);
                // A run that took longer than the interval is not made up in a burst.
                next = std::max(next + interval, std::chrono::steady_clock::now());
            }
        });
    } catch (const std::system_error& error) {
        return Error::format("Failed to start the scheduler job: {}", error.what());
    }
    log->info("DVR scheduler started successfully");
    return {};
}

void Scheduler::stop()
{
    if (!running())
        return;
    auto log = logger();
    log->info("Stopping DVR scheduler");
    // Wakes the job from its wait. The join then waits for a poll already in progress, including
    // its retry pauses, while running recordings carry on.
    m_job.request_stop();
    m_job.join();
    m_job = std::jthread();
    log->info("DVR scheduler stopped");
}

// Call this before asking recordings to stop: a task reads the flag right after its run ends, and
// if it is still unset, a recurring schedule that has been marked canceled gets no next
// occurrence.
void Scheduler::mark_quitting()
{
    m_shared->quitting = true;
}

Result<void> Scheduler::tick()
{
    // The namespace prefix is needed, as a plain tick would name this member function. The poll
    // runs on the caller's thread and may overlap the job's; the status change in start_recording
    // keeps a schedule from being started twice.
    return dvr::tick(m_shared);
}

Result<void> Scheduler::start_recording(DvrSchedule schedule)
{
    return dvr::start_recording(m_shared, std::move(schedule));
}

// Returns the given ids whose tasks were still running at the deadline, or an empty list as soon
// as all have ended. Ids without a task count as ended: for 3 and 5 with only 3 registered, a
// timeout returns 3.
std::vector<std::int64_t> Scheduler::wait_for_tasks(
    const std::vector<std::int64_t>& ids, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_shared->mutex);
    // Reads the task map, so it has to run with the lock held; the wait takes the lock again
    // before each check and before returning.
    auto still_running = [&] {
        std::vector<std::int64_t> running;
        for (auto id : ids) {
            if (m_shared->tasks.contains(id))
                running.push_back(id);
        }
        return running;
    };
    m_shared->task_ended.wait_until(lock, deadline, [&] { return still_running().empty(); });
    return still_running();
}

std::vector<std::int64_t> Scheduler::running_tasks() const
{
    std::lock_guard lock(m_shared->mutex);
    std::vector<std::int64_t> ids;
    for (const auto& [id, count] : m_shared->tasks)
        ids.push_back(id);
    return ids;
}

const std::shared_ptr<DvrDatabase>& Scheduler::db() const
{
    return m_shared->db;
}

const std::shared_ptr<Recorder>& Scheduler::recorder() const
{
    return m_shared->recorder;
}

Result<void> reschedule_recurring_recording(const DvrDatabase& database, const DvrSchedule& schedule, std::int64_t now)
{
    auto days = recurrence_step_days(schedule.recurrence);
    // Not recurring counts as success, and so does a next occurrence out of range below. An error
    // therefore means that the insert failed, which is what add_next_occurrence tries again.
    if (!days)
        return {};
    auto next = next_occurrence({ schedule.scheduled_start, schedule.scheduled_end }, *days, now);
    if (!next) {
        logger()->warn("Recurring recording '{}' has no next occurrence within range (recurrence: {})", schedule.program_title,
            *schedule.recurrence);
        return {};
    }
    // The recurrence is copied along with the paddings and titles, so the new row can produce its
    // own successor later. The times are the unpadded ones, as the paddings travel separately.
    ScheduleRequest request {
        .source_id = schedule.source_id,
        .channel_id = schedule.channel_id,
        .channel_name = schedule.channel_name,
        .program_title = schedule.program_title,
        .scheduled_start = next->start,
        .scheduled_end = next->end,
        .start_padding_sec = schedule.start_padding_sec,
        .end_padding_sec = schedule.end_padding_sec,
        .series_match_title = schedule.series_match_title,
        .recurrence = schedule.recurrence,
        .stream_url = std::nullopt,
    };
    logger()->info("Rescheduling recurring recording '{}' to start at {} (recurrence: {})", schedule.program_title,
        rfc2822_utc(next->start), *schedule.recurrence);
    KEMRA_TRY(add_schedule(database, request));
    return {};
}

// Picks every row in status Recording and cannot tell a leftover from a live run, so it has to
// come before this process starts any recording.
Result<void> fail_stale_recordings(const DvrDatabase& database, std::int64_t now, std::chrono::milliseconds retry_pause)
{
    auto log = logger();
    auto left = KEMRA_TRY(get_schedules_with_status(database, ScheduleStatus::Recording));
    for (const auto& schedule : left) {
        auto marked = change_schedule_status(database, schedule.id, ScheduleStatus::Recording, ScheduleStatus::Failed);
        if (!marked) {
            log->error("Failed to mark stale schedule {}: {}", schedule.id, marked.error().message);
            continue;
        }
        if (!marked.value())
            continue;
        log->warn("Schedule {} ('{}') was left recording when the program last ended; marked failed", schedule.id,
            schedule.program_title);
        // No recorder is at hand here to tell the page, so a lost occurrence goes to the log
        // alone.
        if (auto next = add_next_occurrence(database, schedule, now, retry_pause); !next)
            log->error("Failed to reschedule recurring recording: {}", next.error().message);
    }
    return {};
}

}
