/*
 * Follows the DVR system from start-up to quit: init_dvr() waiting for the state and announcing
 * that it is ready, build_dvr_state() tidying up after an earlier run, and dvr_system_stop()
 * ending active recordings. The tests stand on DvrFixture, where a real scheduler drives a
 * FakeRecorder, so a recording is a blocked call that lasts until something ends it. Events are
 * read from ReadyPage after the test has drained the fake main thread. RunWritesCancel wraps the
 * fake recorder to add the status updates a finished run makes.
 */
#include "dvr/dvr_fixture.h"
#include "dvr/init.h"
#include "dvr/start.h"
#include "dvr/shutdown.h"
#include "dvr/tv_show_refresh.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace kemra::dvr {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keeps the payload of each event delivered to it, so a test can check both how many came and what
// they carried.
class ReadyPage final : public shell::PageSink {
public:
    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t, const std::string& json_text) override { payloads.push_back(Json::parse(json_text)["payload"]); }
    void deliver_bytes(std::int64_t, const std::string&) override { }
    std::vector<Json> payloads;

private:
    std::string m_label = "main";
};

using DvrLifecycle = DvrFixture;

TEST_F(DvrLifecycle, InitDvrWaitsForTheStateThenStartsOnce)
{
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    auto page = std::make_shared<ReadyPage>();
    app.events().listen(page, DVR_READY_EVENT, {}, 1);

    int refreshes = 0;
    // The count goes up only when the starter is handed the fixture's own database, because &&
    // stops before the increment otherwise. Only the first such call answers true.
    app.manage(std::make_shared<TvShowRefreshStarter>(TvShowRefreshStarter {
        [&](shell::AppHandle&, std::shared_ptr<DvrDatabase> db) { return db == state->db && ++refreshes == 1; } }));

    // Start-up still opening the database when the page calls.
    std::jthread startup([&] {
        // 30 ms is about six polls of 5 ms, so init_dvr() normally finds no state at first and has
        // to wait for it.
        std::this_thread::sleep_for(30ms);
        app.manage(state);
    });
    auto first = init_dvr(app, { .deadline = 10s, .poll = 5ms });
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first.value(), nullptr);
    EXPECT_TRUE(state->scheduler->running());
    EXPECT_TRUE(state->background->started);

    auto second = init_dvr(app, { .deadline = 10s, .poll = 5ms });
    ASSERT_TRUE(second);
    EXPECT_THAT(log.text(), HasSubstr("Scheduler already running"));
    EXPECT_THAT(log.text(), HasSubstr("DVR background tasks already running"));
    EXPECT_EQ(refreshes, 1) << "the TV-show refresh starts with the first call only";
    EXPECT_THAT(log.text(), HasSubstr("TVMaze background sync task started"));

    main_thread.drain();
    // Both calls announce readiness, even the second, which found everything running; a page that
    // calls again still gets its event.
    EXPECT_EQ(page->payloads, (std::vector<Json> { true, true }));
}

TEST_F(DvrLifecycle, InitDvrGivesUpWhenStartUpNeverFinishes)
{
    auto page = std::make_shared<ReadyPage>();
    app.events().listen(page, DVR_READY_EVENT, {}, 1);
    // Nothing hands the state to `app` in this test, so the wait can only end at its deadline, and
    // no event may follow.
    auto answer = init_dvr(app, { .deadline = 30ms, .poll = 5ms });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "DVR failed to initialize in time");
    main_thread.drain();
    EXPECT_THAT(page->payloads, IsEmpty());
}

// Marks a stopped recording's schedule canceled as the program's run does;
// with `end_one_meanwhile` the second recording ends by itself just after the
// stop has listed it, as a programme reaching its end just then would.
class RunWritesCancel final : public Recorder {
public:
    RunWritesCancel(std::shared_ptr<FakeRecorder> inner, const testing::TestDatabase& database, bool end_one_meanwhile)
        : m_inner(std::move(inner))
        , m_database(database)
        , m_end_one_meanwhile(end_one_meanwhile)
    {
    }
    // The status is written before the ending is returned, so the scheduler finds the schedule
    // canceled by the time it learns that the run is over.
    RunEnding record(const DvrSchedule& schedule) override
    {
        auto ending = m_inner->record(schedule);
        if (ending.end == RunEnd::Stopped)
            m_database.exec(fmt::format("UPDATE dvr_schedules SET status = 'canceled' WHERE id = {}", schedule.id));
        return ending;
    }
    std::vector<std::int64_t> active_schedule_ids() override
    {
        auto ids = m_inner->active_schedule_ids();
        // The list was taken before recording 2 is ended, so the caller receives both ids while
        // one of them is already finishing. The status is written before finish() wakes the run,
        // as in record().
        if (m_end_one_meanwhile && ids.size() == 2) {
            m_database.exec("UPDATE dvr_schedules SET status = 'completed' WHERE id = 2");
            m_inner->finish(2, { RunEnd::Completed, "" });
        }
        return ids;
    }
    void request_stop(std::int64_t id) override
    {
        // Recording 2 has its ending from finish() by now. Passed on, a stop that arrived after
        // the run had left would be kept by the fake recorder as an early stop for the next run
        // with id 2.
        if (!(m_end_one_meanwhile && id == 2))
            m_inner->request_stop(id);
    }
    void report(DvrEvent event) override { m_inner->report(std::move(event)); }

private:
    std::shared_ptr<FakeRecorder> m_inner;
    // Held by reference, so the database must outlive the scheduler that owns this recorder.
    // DvrFixture declares its database before its state, and members are destroyed in reverse
    // order.
    const testing::TestDatabase& m_database;
    bool m_end_one_meanwhile;
};

TEST_F(DvrLifecycle, StopAtQuitEndsEveryRecordingAndCancelsItsSchedule)
{
    struct Case {
        const char* name;
        int recordings;
        bool one_ends_meanwhile;
        // The expected status of each schedule, entry i belonging to id i + 1.
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        { "none", 0, false, {} },
        { "one", 1, false, { "canceled" } },
        { "two", 2, false, { "canceled", "canceled" } },
        { "two, one ending meanwhile", 2, true, { "canceled", "completed" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        database->exec("DELETE FROM dvr_schedules");
        // SQLite keeps the last AUTOINCREMENT id in this table. Clearing it makes ids start at 1
        // in each case, which `statuses` and the fixed id 2 in RunWritesCancel rely on.
        database->exec("DELETE FROM sqlite_sequence WHERE name = 'dvr_schedules'");
        auto used = std::make_shared<RunWritesCancel>(recorder, *database, c.one_ends_meanwhile);
        state->scheduler = std::make_shared<Scheduler>(database->db, used, SchedulerOptions { .clock = {}, .interval = 50ms });
        ASSERT_TRUE(state->scheduler->start());
        for (int i = 0; i < c.recordings; ++i) {
            ASSERT_TRUE(add_schedule(*database->db,
                ScheduleRequest { "src", "ch", "One", "News", T + 10, T + 1800, 60, 300, std::nullopt, "daily", std::nullopt }));
            auto id = database->count("SELECT MAX(id) FROM dvr_schedules");
            ASSERT_TRUE(state->scheduler->start_recording(get_schedule(*database->db, id).value().value()));
            // Without this wait the stop could come before the run has reached the recorder and
            // list fewer recordings than the case names.
            ASSERT_TRUE(recorder->wait_active(id));
        }

        kemra::testing::CapturedLog log({ "kemra::dvr" });
        dvr_system_stop(*state, 5s);
        EXPECT_FALSE(state->scheduler->running());
        // The number is that of the recordings listed at the start of the stop, so it is 2 even
        // where one of them ends by itself.
        EXPECT_THAT(log.text(), HasSubstr(fmt::format("Stopping {} active recordings", c.recordings)));
        EXPECT_THAT(state->scheduler->running_tasks(), IsEmpty());
        for (std::size_t i = 0; i < c.statuses.size(); ++i)
            EXPECT_EQ(status(static_cast<std::int64_t>(i + 1)), c.statuses[i]);
        // Quitting is no cancel: each stopped daily schedule comes back tomorrow.
        EXPECT_EQ(database->count(fmt::format("SELECT COUNT(*) FROM dvr_schedules WHERE status = 'scheduled' AND scheduled_start = {}", T + 10 + 86400)),
            c.recordings);
    }
}

TEST_F(DvrLifecycle, StartUpMarksSchedulesLeftRecordingAsFailed)
{
    // The row a program leaves behind when it goes down in the middle of a recording: its status
    // still says 'recording' though nothing records it.
    database->exec(fmt::format("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
                               "scheduled_end, status, created_at, recurrence) VALUES ('src', 'ch', 'One', 'x', {}, {}, 'recording', 1, 'weekly')",
        T - 600, T + 600));
    RecordingManager::Options options;
    options.shell = std::make_shared<SilentRecorderShell>();
    options.default_storage_dir = database->dir / "videos";
    auto built = build_dvr_state(database->db, std::move(options));
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_FALSE(built.value()->scheduler->running());
    EXPECT_EQ(status(1), "failed");
    // A failed weekly schedule still repeats: the next start is seven days, 7 * 86400 seconds,
    // after T - 600.
    EXPECT_EQ(database->count(fmt::format("SELECT COUNT(*) FROM dvr_schedules WHERE status = 'scheduled' AND scheduled_start = {}", T - 600 + 7 * 86400)), 1);
}

TEST_F(DvrLifecycle, StartUpRemovesOnlyTheUnfinishedFilesItLeftDirectlyInTheRecordingsFolders)
{
    namespace fs = std::filesystem;
    auto videos = database->dir / "videos";
    auto chosen = database->dir / "chosen";
    // Has to be stored before build_dvr_state() runs, since that call does the clean-up and must
    // learn of the second folder from the settings.
    database->exec(fmt::format("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '{}')", chosen.string()));
    auto outside = database->dir / "elsewhere.mp4.part";
    struct Case {
        fs::path path;
        bool removed;
    };
    const Case cases[] = {
        { videos / "show.ts.part", true },       // a join
        { videos / "show.mp4.part", true },      // a conversion
        { chosen / "other_1.mkv.part", true },   // in the folder the settings name
        { videos / "show.ts", false },
        { videos / "film.pdf.part", false },     // not a name of ours
        { videos / "sub" / "deep.mp4.part", false },
        { outside, false },
    };
    for (const auto& c : cases)
        testing::write_text(c.path, "partial");
    // The link and the folder below bear names that would be removed if they were plain files. The
    // link also points at `outside`, which must survive too.
    fs::create_symlink(outside, videos / "link.mp4.part");
    fs::create_directories(videos / "folder.ts.part");

    RecordingManager::Options options;
    options.shell = std::make_shared<SilentRecorderShell>();
    options.default_storage_dir = videos;
    ASSERT_TRUE(build_dvr_state(database->db, std::move(options)));
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
    // is_symlink() looks at the link itself, where exists() would follow it to its target.
    EXPECT_TRUE(fs::is_symlink(videos / "link.mp4.part"));
    EXPECT_TRUE(fs::is_directory(videos / "folder.ts.part"));
}

}
}
