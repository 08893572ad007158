/*
 * Checks the scheduler from the choice of what is due to what remains after a run. A tick starts
 * due schedules as tasks, marks missed ones failed, and stores the next occurrence of recurring
 * ones. The recorder is a fake: it notes which schedules were started and holds each run open
 * until the test calls finish with an ending. Tasks run beside the test, so it waits with
 * wait_started, wait_active or settle before it looks at their results. The clock stands at T
 * unless a test moves it.
 */
#include "dvr/scheduler/scheduler.h"

#include "dvr/dvr_fixture.h"
#include "dvr/scheduler/recurrence.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kemra::dvr {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

class SchedulerTest : public DvrFixture {
protected:
    Scheduler& scheduler() { return *state->scheduler; }

    // A schedule stored at `created`, as the page's record dialog sends it
    // (`end_after` 0: without an end).
    std::int64_t add(std::int64_t start, std::int32_t padding = 60, std::optional<std::string> recurrence = std::nullopt,
        std::int64_t created = T, std::int64_t end_after = 1800)
    {
        // The store takes the creation time from the clock, so the clock is set to `created` for
        // the insert and put back afterwards. The code under test then sees the old time again.
        auto now = clock->exchange(created);
        auto id = add_schedule(*database->db,
            ScheduleRequest { "src", "ch", "One", fmt::format("show at {}", start - T), start, end_after == 0 ? 0 : start + end_after, padding, 300,
                std::nullopt, std::move(recurrence), "http://h/1.ts" })
                      .value();
        clock->store(now);
        return id;
    }

    std::int64_t rows() const { return database->count("SELECT COUNT(*) FROM dvr_schedules"); }
    // Waits until the task of `id` has ended.
    void settle(std::int64_t id)
    {
        // The answer is expected to be empty once the task has ended. The ten seconds only keep a
        // hung task from blocking the test run.
        EXPECT_THAT(scheduler().wait_for_tasks({ id }, std::chrono::steady_clock::now() + 10s), IsEmpty());
    }
};

TEST_F(SchedulerTest, TickStartsWhatIsDueByItsPaddedStart)
{
    // The padded start is the start less the padding, and a schedule is due when that lies at most
    // 60 s ahead: 660 - 600 = 60 is in, 661 - 600 = 61 is out. A negative padding delays the
    // start: -100 + 600 = 500 s ahead. That row is due only because its programme began a short
    // while ago.
    struct Case {
        std::int64_t start_offset;
        std::int32_t padding;
        bool due;
    };
    const Case cases[] = {
        { 100, 60, true },   // padded start 40 s ahead
        { 200, 60, false },  // 140 s ahead
        { 660, 600, true },  // a long padding brings it in: 60 s ahead
        { 661, 600, false }, // 61 s ahead
        { 30, 0, true },
        { -200, 60, true },  // missed by 200 s: made up
        { -100, -600, true },  // padded start 500 s ahead, but the programme began within the grace
        { -400, -600, false }, // padded start 200 s ahead, programme began before the grace
    };
    std::vector<std::int64_t> due;
    std::vector<std::pair<std::int64_t, bool>> ids;
    for (const auto& c : cases) {
        auto id = add(T + c.start_offset, c.padding);
        ids.emplace_back(id, c.due);
        if (c.due)
            due.push_back(id);
    }
    ASSERT_TRUE(scheduler().tick());
    // The tick does not wait for its tasks to reach the recorder, so the test does. Their order is
    // not fixed, hence the unordered comparison.
    ASSERT_TRUE(recorder->wait_started(due.size()));
    EXPECT_THAT(recorder->started(), UnorderedElementsAreArray(due));
    for (const auto& [id, is_due] : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(status(id), is_due ? "recording" : "scheduled");
        // The query yields 0 or 1, which compares directly with the flag.
        EXPECT_EQ(database->count(fmt::format("SELECT started_at IS NOT NULL FROM dvr_schedules WHERE id = {}", id)), is_due);
    }
}

TEST_F(SchedulerTest, OneScheduleStartedFromManyPlacesAtOnceRunsOnce)
{
    auto id = add(T + 30);
    auto schedule = get_schedule(*database->db, id).value().value();
    std::vector<std::jthread> racers;
    // Half of the threads start the schedule from a copy read earlier, which still says scheduled,
    // and half find it through a tick. Whoever comes second must start nothing, yet still gets a
    // success.
    for (int i = 0; i < 8; ++i) {
        racers.emplace_back([&, i] {
            if (i % 2 == 0)
                EXPECT_TRUE(scheduler().start_recording(schedule));
            else
                EXPECT_TRUE(scheduler().tick());
        });
    }
    // Destroying a jthread joins it, so all eight calls have returned before the recorder is
    // checked.
    racers.clear();
    ASSERT_TRUE(recorder->wait_started(1));
    EXPECT_THAT(recorder->started(), ElementsAre(id));
    // The recorder was not told to finish, so the task is still listed.
    EXPECT_THAT(scheduler().running_tasks(), ElementsAre(id));
}

TEST_F(SchedulerTest, HowARunEndsDecidesTheStatusAndTheNextOccurrence)
{
    struct Case {
        const char* name;
        std::optional<std::string> recurrence;
        RunEnding outcome;
        const char* written_meanwhile; // status set while it recorded, or null
        bool deleted_meanwhile;
        const char* status;
        bool next;
    };
    // A cancel already in the row beats whatever ending the recorder reports, and it also stops
    // the series. Otherwise a failure is written to the row, and a next occurrence follows if the
    // recurrence has a step; "every:0" has none. A stop without a cancel leaves the row at
    // recording, the state that fail_stale_recordings looks for, but the series goes on.
    const Case cases[] = {
        { "completed daily", "daily", { RunEnd::Completed, "" }, "completed", false, "completed", true },
        { "failed daily", "daily", { RunEnd::Failed, "FFmpeg exited with code 1: x" }, nullptr, false, "failed", true },
        { "failed once", "once", { RunEnd::Failed, "boom" }, nullptr, false, "failed", false },
        { "failed every 3 days", "every:3", { RunEnd::Failed, "boom" }, nullptr, false, "failed", true },
        { "failed with no step", "every:0", { RunEnd::Failed, "boom" }, nullptr, false, "failed", false },
        { "cancelled by the user", "daily", { RunEnd::Stopped, "Recording cancelled by user" }, "canceled", false, "canceled", false },
        { "failed after a cancel", "daily", { RunEnd::Failed, "boom" }, "canceled", false, "canceled", false },
        { "completed after a cancel", "daily", { RunEnd::Completed, "" }, "canceled", false, "canceled", false },
        { "stopped at quit", "weekly", { RunEnd::Stopped, "Recording cancelled by user" }, nullptr, false, "recording", true },
        { "row deleted while recording", "daily", { RunEnd::Failed, "boom" }, nullptr, true, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = add(T + 10, 60, c.recurrence);
        auto before = rows();
        ASSERT_TRUE(scheduler().start_recording(get_schedule(*database->db, id).value().value()));
        // The changes below are meant to happen during the recording, so the run has to be active
        // first.
        ASSERT_TRUE(recorder->wait_active(id));
        if (c.written_meanwhile)
            database->exec(fmt::format("UPDATE dvr_schedules SET status = '{}' WHERE id = {}", c.written_meanwhile, id));
        if (c.deleted_meanwhile)
            database->exec(fmt::format("DELETE FROM dvr_schedules WHERE id = {}", id));
        recorder->finish(id, c.outcome);
        settle(id);
        if (!c.deleted_meanwhile) {
            EXPECT_EQ(status(id), c.status);
        }
        // The deleted row is added back, so the difference counts new occurrences only.
        auto after = rows() + (c.deleted_meanwhile ? 1 : 0);
        EXPECT_EQ(after - before, c.next ? 1 : 0);
        if (c.next) {
            auto next = database->count("SELECT MAX(id) FROM dvr_schedules");
            auto row = get_schedule(*database->db, next).value().value();
            EXPECT_EQ(row.status, ScheduleStatus::Scheduled);
            EXPECT_EQ(row.recurrence, c.recurrence);
            // The first schedule had a stream URL, but it is not copied to the next one.
            EXPECT_EQ(row.stream_url, std::nullopt);
            EXPECT_EQ(row.scheduled_end - row.scheduled_start, 1800);
            EXPECT_GT(row.scheduled_start, T);
            // The new start lies a whole number of days after the old one, so the time of day in
            // UTC is kept.
            EXPECT_EQ((row.scheduled_start - (T + 10)) % DAY_SEC, 0);
            database->exec(fmt::format("DELETE FROM dvr_schedules WHERE id = {}", next));
        }
    }
}

TEST_F(SchedulerTest, AFailedNextOccurrenceIsTriedAgainAndAtLastReportedToThePage)
{
    struct Case {
        const char* name;
        int refused_inserts;
        bool unreadable; // the row cannot be read back after the run
        bool next;
        const char* reported; // in the event's message; null: no event
    };
    const Case cases[] = {
        { "insert refused twice", 2, false, true, nullptr },
        { "insert always refused", 99, false, false, "disk is full" },
        { "row cannot be read back", 0, true, false, "could not re-read schedule" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kemra::testing::CapturedLog log({ "kemra::dvr" });
        auto id = add(T + 10, 60, "daily");
        ASSERT_TRUE(scheduler().start_recording(get_schedule(*database->db, id).value().value()));
        ASSERT_TRUE(recorder->wait_active(id));
        // The trigger refuses inserts until its counter reaches 0. RAISE(FAIL) matters here:
        // unlike ABORT, it keeps the changes the statement has already made, so the decrement
        // stays. With 2 refusals the third attempt gets through, and 99 is more than the scheduler
        // tries.
        database->exec(fmt::format("CREATE TABLE refusals (remaining INTEGER); INSERT INTO refusals VALUES ({});"
                                   "CREATE TRIGGER refuse BEFORE INSERT ON dvr_schedules WHEN (SELECT remaining FROM refusals) > 0 "
                                   "BEGIN UPDATE refusals SET remaining = remaining - 1; SELECT RAISE(FAIL, 'disk is full'); END",
            c.refused_inserts));
        // SQLite keeps the word as text in a number column, so the row still exists but reading it
        // back fails. The run began from a good copy, so only the step after the recording is hit.
        if (c.unreadable)
            database->exec(fmt::format("UPDATE dvr_schedules SET start_padding_sec = 'sixty' WHERE id = {}", id));
        recorder->finish(id, { RunEnd::Completed, "" });
        settle(id);

        EXPECT_EQ(database->count(fmt::format("SELECT COUNT(*) FROM dvr_schedules WHERE scheduled_start = {}", T + 10 + DAY_SEC)),
            c.next ? 1 : 0);
        std::vector<DvrEvent> reported;
        // The recorder gathers reports over all cases, so those of this schedule are picked out by
        // id.
        for (const auto& event : recorder->reports()) {
            if (event.schedule_id == id)
                reported.push_back(event);
        }
        if (c.reported) {
            ASSERT_EQ(reported.size(), 1U);
            EXPECT_EQ(reported[0].event_type, "failed");
            EXPECT_THAT(reported[0].message.value_or(""), HasSubstr(c.reported));
            EXPECT_THAT(log.text(), HasSubstr("Failed to reschedule recurring recording"));
        } else {
            EXPECT_THAT(reported, IsEmpty());
        }
        // The next round creates the same table and trigger again, so both have to go, along with
        // this round's rows.
        database->exec(fmt::format("DROP TRIGGER refuse; DROP TABLE refusals; DELETE FROM dvr_schedules WHERE id = {} OR "
                                   "scheduled_start = {}",
            id, T + 10 + DAY_SEC));
    }
}

TEST_F(SchedulerTest, MissedSchedulesStillOnAirAreRecordedAndOthersMarkedFailedWithRecurringOnesComingBack)
{
    struct Case {
        const char* name;
        std::int64_t start_offset;
        std::int32_t padding;
        std::optional<std::string> recurrence;
        std::int64_t created_offset;
        const char* status;
        std::int64_t length = 1800; // the end padding is 300
    };
    // A programme is over once its end plus 300 s of padding has passed. For -4000 that is -4000 +
    // 1800 + 300 = -1900, so it is missed; for -2000 it is +100, so it still records. Without an
    // end it is never over. The catch-up row was stored only 100 s ago and is left alone, although
    // its programme is over.
    const Case cases[] = {
        { "missed and over", -4000, 60, std::nullopt, -5000, "failed" },
        { "missed and over, daily", -4000, 60, "daily", -5000, "failed" },
        { "catch-up just stored: spared", -4000, 60, std::nullopt, -100, "scheduled" },
        { "within the grace: made up", -250, 60, std::nullopt, -1000, "recording" },
        { "begun before the grace, still on air", -400, 60, std::nullopt, -1000, "recording" },
        { "within its end padding", -2000, 60, std::nullopt, -3000, "recording" },
        { "no end", -4000, 60, std::nullopt, -5000, "recording", 0 },
        { "padded start still ahead", -400, -600, std::nullopt, -1000, "scheduled" },
        { "long ago", -10 * DAY_SEC, 60, "weekly", -11 * DAY_SEC, "failed" },
    };
    std::vector<std::int64_t> ids;
    for (const auto& c : cases)
        ids.push_back(add(T + c.start_offset, c.padding, c.recurrence, T + c.created_offset, c.length));
    auto before = rows();

    ASSERT_TRUE(scheduler().tick());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The status is checked without waiting, because a tick writes recording or failed before
        // it returns.
        EXPECT_EQ(status(ids[i]), cases[i].status);
    }
    // The daily one comes back tomorrow, the weekly one in four days.
    EXPECT_EQ(rows() - before, 2);
    // The old start of T - 4000 plus one day lies ahead of now, so a single step is enough.
    EXPECT_EQ(database->count(fmt::format("SELECT COUNT(*) FROM dvr_schedules WHERE status = 'scheduled' AND scheduled_start = {}",
                  T - 4000 + DAY_SEC)),
        1);
    // Ten days back with a step of seven takes two steps: -10 + 14 = 4 days ahead. The occurrence
    // in between, at -3 days, is passed over and gets no row.
    EXPECT_EQ(database->count(fmt::format("SELECT COUNT(*) FROM dvr_schedules WHERE status = 'scheduled' AND scheduled_start = {}",
                  T - 10 * DAY_SEC + 14 * DAY_SEC)),
        1);
    // A second tick finds nothing more to mark.
    ASSERT_TRUE(scheduler().tick());
    // A row marked failed no longer counts as missed. If it did, each tick would store another
    // next occurrence.
    EXPECT_EQ(rows() - before, 2);
}

TEST_F(SchedulerTest, SchedulesLeftRecordingByAnEarlierRunAreMarkedFailed)
{
    auto single = add(T - 3600);
    auto daily = add(T - 3600, 60, "daily");
    auto done = add(T - 7200);
    // Rows like these remain when the program ends in the middle of a recording: the status says
    // recording, but no task belongs to it.
    database->exec(fmt::format("UPDATE dvr_schedules SET status = 'recording', started_at = {} WHERE id IN ({}, {})", T - 3660, single, daily));
    database->exec(fmt::format("UPDATE dvr_schedules SET status = 'completed' WHERE id = {}", done));

    // This works on the database alone and is given the time, so no scheduler has to run. It
    // leaves the completed row untouched and stores the daily one again for T - 3600 plus a day.
    ASSERT_TRUE(fail_stale_recordings(*database->db, T));
    EXPECT_EQ(status(single), "failed");
    EXPECT_EQ(status(daily), "failed");
    EXPECT_EQ(status(done), "completed");
    EXPECT_EQ(database->count(fmt::format("SELECT COUNT(*) FROM dvr_schedules WHERE status = 'scheduled' AND scheduled_start = {}",
                  T - 3600 + DAY_SEC)),
        1);
}

TEST_F(SchedulerTest, StartChecksAtOnceThenTheJobTicksUntilStopped)
{
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    scheduler().stop(); // before any start: nothing
    EXPECT_THAT(log.text(), Not(HasSubstr("Stopping DVR scheduler")));

    auto due_at_start = add(T + 30);
    ASSERT_TRUE(scheduler().start());
    EXPECT_TRUE(scheduler().running());
    // The check inside the start marked it before the start returned.
    EXPECT_EQ(status(due_at_start), "recording");

    // A second start is answered with success and a log line, so callers need not ask first
    // whether the scheduler runs.
    ASSERT_TRUE(scheduler().start());
    EXPECT_THAT(log.text(), HasSubstr("Scheduler already running"));

    // Stored after the start: a later tick of the job finds it.
    auto due_later = add(T + 40);
    // The count covers both schedules, as the recorder also noted the one begun inside the start.
    ASSERT_TRUE(recorder->wait_started(2));
    EXPECT_THAT(recorder->started(), UnorderedElementsAre(due_at_start, due_later));

    scheduler().stop();
    EXPECT_FALSE(scheduler().running());
    EXPECT_THAT(log.text(), HasSubstr("DVR scheduler stopped"));
    // A stop is not final; the same scheduler can be started again.
    ASSERT_TRUE(scheduler().start());
    EXPECT_TRUE(scheduler().running());
}

}
}
