#pragma once

#include "db_support/test_database.h"
#include "dvr/commands.h"
#include "dvr/cleanup/cleanup_manager.h"
#include "dvr/dvr_state.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/scheduler/scheduler.h"
#include "dvr/fake_recorder.h"
#include "dvr/recorder/recorder_shell.h"
#include "dvr/store_origins.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/handler_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kemra::dvr {

// A shell that has no pages and no settings store.
class SilentRecorderShell final : public RecorderShell {
public:
    Result<void> emit(std::string_view, const Json&) override { return {}; }
    Result<std::optional<Json>> settings_store_value(const std::string&) override { return std::optional<Json>(); }
};

// The DVR state as start-up builds it, but with a fake recorder behind the
// scheduler and a clock the test sets; the commands run as the dispatcher runs them.
class DvrFixture : public ::testing::Test {
protected:
    DvrFixture()
    {
        testing::TestDatabaseOptions options;
        options.clock = [clock = clock] { return clock->load(); };
        // Writers that race (a tick and a start of one schedule) wait for each
        // other as the program's pool lets them, however loaded the machine.
        options.busy_timeout = std::chrono::seconds(5);
        database = std::make_unique<testing::TestDatabase>(std::move(options));
        state = make_state();
    }
    ~DvrFixture() override
    {
        for (auto id : state->scheduler->running_tasks())
            recorder->request_stop(id);
        EXPECT_TRUE(state->scheduler->wait_for_tasks(state->scheduler->running_tasks(), std::chrono::steady_clock::now() + std::chrono::seconds(10))
                        .empty());
    }

    std::shared_ptr<DvrState> make_state()
    {
        auto built = std::make_shared<DvrState>();
        built->db = database->db;
        RecordingManager::Options options;
        options.shell = std::make_shared<SilentRecorderShell>();
        options.db = database->db;
        options.ffmpeg_path = "ffmpeg";
        options.default_storage_dir = database->dir / "videos";
        built->recording_manager = RecordingManager::create(std::move(options)).release_value();
        built->cleanup_manager = std::make_shared<CleanupManager>(CleanupManager { database->db, database->dir / "videos" });
        built->scheduler = std::make_shared<Scheduler>(database->db, recorder, SchedulerOptions { .clock = {}, .interval = std::chrono::milliseconds(50), .retry_pause = std::chrono::milliseconds(0) });
        return built;
    }

    Result<Json> call(const std::string& command, Json args = Json::object())
    {
        for (auto& binding : commands()) {
            if (binding.name == command)
                return kemra::testing::call_handler(app, binding.handler, command, std::move(args));
        }
        ADD_FAILURE() << "no binding for " << command;
        return Error { "no binding" };
    }

    std::string status(std::int64_t id) const
    {
        return database->text(fmt::format("SELECT status FROM dvr_schedules WHERE id = {}", id));
    }

    std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(CLOCK_START);
    std::unique_ptr<testing::TestDatabase> database;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    std::shared_ptr<DvrState> state;
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app { platform::AppPaths {}, main_thread, 2 };
};

}
