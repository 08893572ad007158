/*
 * Checks how old log files are removed: reading the retention setting, recognising log file names,
 * pruning one folder and running the whole task. Files are given an age by setting their last
 * write time relative to one fixed moment, and the folder tests pass that same moment to
 * prune_log_folder, so their results do not depend on how long the test takes. The task test goes
 * through a settings file and an app handle instead of calling the parts directly.
 */
#include "log_retention/log_retention.h"

#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <limits>

namespace kemra::log_retention {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

// Shared by file_aged and prune_log_folder, so the ages in the folder tests are exact.
const fs::file_time_type NOW = fs::file_time_type::clock::now();

// A file last written `age` before NOW.
void file_aged(const fs::path& path, hours age)
{
    kemra::testing::write_text(path, "line\n");
    // Has to follow the write, which would otherwise set the time back to the present.
    fs::last_write_time(path, NOW - age);
}

TEST(LogRetention, RetentionFromTheSetting)
{
    struct Case {
        std::optional<Json> setting;
        std::uint64_t days;
    };
    // Only a whole number from zero up is taken as it is. An absent setting, text, a fraction, a
    // negative number, a boolean and null all fall back to 7 days.
    const Case cases[] = {
        { std::nullopt, 7 },
        { Json(1), 1 },
        { Json(0), 0 },
        { Json(30), 30 },
        { Json("3"), 7 },
        { Json(3.5), 7 },
        { Json(-1), 7 },
        { Json(true), 7 },
        { Json(nullptr), 7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(retention_days(c.setting), c.days) << (c.setting ? c.setting->dump() : "absent");
}

TEST(LogRetention, LogFilesByTheirOwnName)
{
    // Numbered and .bak copies count as logs, and so does a bare ".log". The match is sensitive to
    // case and needs the dot, which rules out "KEMRA.LOG" and "kemra_log".
    for (const char* name : { "kemra.log", "kemra_2025-01-02_03-04-05.log", "kemra.log.2", "jellyfin.log.bak",
             "old.bak", ".log" })
        EXPECT_TRUE(is_log_file_name(name)) << name;
    for (const char* name : { "notes.txt", "KEMRA.LOG", "logbook", "kemra_log", "window_state.json" })
        EXPECT_FALSE(is_log_file_name(name)) << name;
}

TEST(LogRetention, DeletesOnlyOldLogFilesDirectlyInTheFolder)
{
    kemra::testing::TempDir folder;
    const auto& logs = folder.path();
    // One day of retention puts the limit at 24 hours, so 25 hours is too old and 23 is not.
    file_aged(logs / "kemra.log", hours(25));
    file_aged(logs / "kemra_2025-01-02_03-04-05.log", hours(23));
    file_aged(logs / "kemra.log.2", hours(25));
    file_aged(logs / "jellyfin.log.bak", hours(48));
    file_aged(logs / "notes.txt", hours(24 * 100));
    file_aged(logs / "nested" / "old.log", hours(24 * 100));
    // A folder whose name and age both match must survive, because only files are deleted.
    fs::create_directories(logs / "archive.log");
    fs::last_write_time(logs / "archive.log", NOW - hours(24 * 100));

    prune_log_folder(logs, 1, NOW);

    EXPECT_FALSE(fs::exists(logs / "kemra.log"));
    EXPECT_TRUE(fs::exists(logs / "kemra_2025-01-02_03-04-05.log"));
    EXPECT_FALSE(fs::exists(logs / "kemra.log.2"));
    EXPECT_FALSE(fs::exists(logs / "jellyfin.log.bak"));
    EXPECT_TRUE(fs::exists(logs / "notes.txt"));
    EXPECT_TRUE(fs::exists(logs / "nested" / "old.log"));
    EXPECT_TRUE(fs::exists(logs / "archive.log"));
}

TEST(LogRetention, AFolderPathWithDotLogDoesNotMakeOtherFilesDeletable)
{
    kemra::testing::TempDir root;
    // The parent folder contains ".log" in its name. Matching against the whole path instead of
    // the file name would delete notes.txt as well.
    auto logs = root / "user.log" / "logs";
    file_aged(logs / "notes.txt", hours(24 * 30));
    file_aged(logs / "kemra.log", hours(24 * 30));

    prune_log_folder(logs, 7, NOW);

    EXPECT_TRUE(fs::exists(logs / "notes.txt"));
    EXPECT_FALSE(fs::exists(logs / "kemra.log"));
}

TEST(LogRetention, ZeroAndEndlessRetentionKeepEverything)
{
    kemra::testing::TempDir folder;
    auto old = folder / "kemra.log";
    file_aged(old, hours(24 * 3650));

    prune_log_folder(folder.path(), 0, NOW);
    EXPECT_TRUE(fs::exists(old));
    // Zero switches pruning off. The largest day count cannot be held as a time span in ordinary
    // clock units, so it must end up keeping the ten-year-old file rather than wrapping round to a
    // limit that deletes it.
    prune_log_folder(folder.path(), std::numeric_limits<std::uint64_t>::max(), NOW);
    EXPECT_TRUE(fs::exists(old));
    prune_log_folder(folder / "missing", 1, NOW); // a fresh installation has no log folder yet
}

TEST(LogRetention, TaskReadsOnlyTheSettingsMember)
{
    struct Case {
        const char* settings;
        bool week_old_kept;
    };
    // The log is 8 days old: 10 days keeps it, 5 deletes it, the default of 7 deletes it and 0
    // keeps it.
    const Case cases[] = {
        { R"({"settings":{"logRetentionDays":10}})", true },
        { R"({"settings":{"logRetentionDays":5}})", false },
        { R"({"settings":{},"logRetentionDays":10})", false }, // top level ignored: 7 days
        { R"({"settings":{"logRetentionDays":0}})", true },
    };
    for (const auto& c : cases) {
        // A new folder for each case, so neither settings nor a surviving log carry over.
        kemra::testing::TempDir folder;
        platform::AppPaths paths;
        paths.data = folder.path();
        paths.logs = folder / "logs";
        paths.cache = folder / "cache";
        // The settings must be on disk before the task runs, since it is given only the app
        // handle.
        kemra::testing::write_text(paths.data_file(".settings.dat"), c.settings);
        file_aged(paths.logs / "kemra.log", hours(24 * 8));

        kemra::testing::FakeMainThread main_thread;
        shell::AppHandle app(paths, main_thread, 1);
        log_retention_task(app);
        EXPECT_EQ(fs::exists(paths.logs / "kemra.log"), c.week_old_kept) << c.settings;
    }
}

}
}
