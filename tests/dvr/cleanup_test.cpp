/*
 * Checks the storage clean-up: which recordings it deletes by age, by disk quota and in an
 * emergency, which files it refuses to touch, and how the periodic task repeats it. The fixture
 * fills a test database and a temporary folder with rows and matching files, then runs a
 * CleanupManager whose disk measurement is a function supplied by the test. Usage therefore
 * follows a script and not the real volume, and the database clock stands still at NOW. The
 * remaining tests cover the path check and the disk figures on their own, one of them against df.
 */
#include "db_support/test_database.h"
#include "dvr/cleanup/cleanup_manager.h"
#include "dvr/cleanup/contained_file.h"
#include "dvr/cleanup/periodic_cleanup.h"
#include "dvr/store_origins.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace kemra::dvr {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t NOW = CLOCK_START;
constexpr std::int64_t HOUR = 3600;
constexpr std::int64_t DAY = 24 * HOUR;

// Where a row's file is, as the clean-up finds it.
enum class FileAt { Folder, Missing, Outside, LinkToOutside, LinkInFolder };

// The defaults describe a row that any clean-up rule may take: ended 30 days ago, 10 bytes, not
// protected, with its file in the folder. A test names just what differs.
struct Row {
    std::string title;
    std::int64_t ended_ago = 30 * DAY;
    std::optional<std::int64_t> size = 10;
    std::string policy = "space_needed";
    FileAt file = FileAt::Folder;
    bool end_unknown = false; // no actual_end: aged by created_at
};

// A volume of 1,000 bytes whose use each measurement reads from a script; the last entry repeats.
class ScriptedDisk {
public:
    explicit ScriptedDisk(std::vector<double> used_percent)
        : m_script(used_percent.begin(), used_percent.end())
    {
    }
    Result<DiskInfo> measure(const fs::path&)
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        // An empty script stands for a volume that cannot be measured.
        if (m_script.empty())
            return Error { DISK_INFO_UNAVAILABLE };
        double used = m_script.front();
        // Keeps the last entry, so a run may measure more often than the script is long.
        if (m_script.size() > 1)
            m_script.pop_front();
        // One percent is 10 bytes here: 85 % used leaves 1000 - 850 = 150 bytes free.
        return make_disk_info(1000, static_cast<std::uint64_t>(1000 - used * 10));
    }
    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<double> m_script;
    int m_calls = 0;
};

class Cleanup : public ::testing::Test {
protected:
    static testing::TestDatabaseOptions options()
    {
        testing::TestDatabaseOptions options;
        // With a fixed clock a row that ended exactly 7 days ago lies on the cut-off; a running
        // clock would carry it past.
        options.clock = [] { return NOW; };
        return options;
    }

    testing::TestDatabase database { options() };
    testing::TempDir files { "kemra-cleanup" };
    fs::path folder = files / "rec";
    fs::path outside = files / "elsewhere";

    void setting(const std::string& key, const std::string& value)
    {
        database.exec(fmt::format("INSERT OR REPLACE INTO dvr_settings (key, value) VALUES ('{}', '{}')", key, value));
    }

    // Adds one recording and puts its file where row.file says, then returns the new row's id. The
    // path stored is that of the link, not of its target.
    std::int64_t add(const Row& row)
    {
        auto name = row.title + ".ts";
        fs::path path = folder / name;
        // A row without a size still gets a file of 25 bytes, so a refreshed size can be told from
        // the usual 10.
        std::string content(static_cast<std::size_t>(row.size.value_or(25)), 'x');
        switch (row.file) {
        case FileAt::Folder:
            testing::write_text(path, content);
            break;
        case FileAt::Missing:
            break;
        case FileAt::Outside:
            path = outside / name;
            testing::write_text(path, content);
            break;
        case FileAt::LinkToOutside:
        case FileAt::LinkInFolder: {
            auto target = (row.file == FileAt::LinkToOutside ? outside : folder) / (row.title + ".target");
            testing::write_text(target, content);
            // With the target outside, nothing may have made folder yet, and create_symlink does
            // not make parent directories.
            fs::create_directories(folder);
            fs::create_symlink(target, path);
            break;
        }
        }
        // Serves as both actual_end and created_at. With end_unknown the first is NULL, and the
        // age must come from the second.
        std::int64_t end = NOW - row.ended_ago;
        database.exec(fmt::format("INSERT INTO dvr_recordings (file_path, filename, channel_name, program_title, size_bytes, "
                                  "scheduled_start, scheduled_end, actual_end, status, auto_delete_policy, created_at) "
                                  "VALUES ('{}', '{}', 'One', '{}', {}, 1, 2, {}, 'completed', '{}', {})",
            path.string(), name, row.title, row.size ? std::to_string(*row.size) : "NULL",
            row.end_unknown ? "NULL" : std::to_string(end), row.policy, end));
        // The row just inserted has the highest id, as ids grow with each insert.
        return database.count("SELECT MAX(id) FROM dvr_recordings");
    }

    // A set drops the order and any repeats, so titles must differ within a case for the
    // comparison to show each row.
    std::set<std::string> kept_titles() const
    {
        std::set<std::string> titles;
        auto connection = database.raw_connection();
        auto statement = db::Statement::prepare(connection.handle(), "SELECT program_title FROM dvr_recordings").release_value();
        while (statement.step().value())
            titles.insert(statement.column_text(0));
        return titles;
    }

    CleanupManager manager(ScriptedDisk& disk) const
    {
        // The function holds a reference to disk, so disk must outlive the manager.
        return CleanupManager { database.db, folder, [&disk](const fs::path& path) { return disk.measure(path); } };
    }
};

struct CleanupCase {
    std::string name;
    std::map<std::string, std::string> settings;
    // Usage in percent, one entry for each measurement in turn; the first is what the run starts
    // with.
    std::vector<double> disk;
    std::vector<Row> rows;
    std::set<std::string> kept;
};

TEST_F(Cleanup, DeletesOnlyWhatTheUserHandedOverAndWithinEachLimit)
{
    // With keep_recordings_days at "null" the age rule takes nothing, so the disk cases show the
    // quota and the emergency rule alone.
    const std::map<std::string, std::string> on = { { "auto_cleanup_enabled", "true" }, { "keep_recordings_days", "null" } };
    // emplace does not replace an existing key, so the case's own entries win: with 7 given for
    // keep_recordings_days, the "null" from on is left out.
    auto with = [&](std::map<std::string, std::string> more) {
        for (const auto& entry : on)
            more.emplace(entry);
        return more;
    };
    // In the quota case "oldest" frees 30 bytes, "no size" counts 0 and "third" brings the sum to
    // 60, past the 50 needed, so "newest" stays. Had the 25 bytes of the "no size" file counted,
    // 55 would have been enough and "third" would stay too. In the emergency case with five rows,
    // 5 / 2 gives 2 deletions, "a" and "b", though usage remains at 99 %; counting just the three
    // that may be deleted would give 1.
    const std::vector<CleanupCase> cases = {
        { "switch off deletes nothing at any usage",
            { { "keep_recordings_days", "1" } }, { 99.0 },
            { { "old" }, { "older", 60 * DAY } }, { "old", "older" } },
        { "age: past or at the cut-off goes, never, the last day and a later end stay",
            with({ { "keep_recordings_days", "7" } }), { 50.0 },
            { { "past" }, { "at cut-off", 7 * DAY }, { "inside", 6 * DAY }, { "kept by user", 30 * DAY, 10, "never" },
                { "created long ago", 30 * DAY, 10, "space_needed", FileAt::Folder, true } },
            { "inside", "kept by user" } },
        { "age 0 spares the last 24 hours",
            with({ { "keep_recordings_days", "0" } }), { 50.0 },
            { { "an hour ago", HOUR }, { "two days ago", 2 * DAY } }, { "an hour ago" } },
        { "usage exactly at the quota and exactly 90 %: nothing",
            with({ { "max_disk_usage_percent", "90" } }), { 90.0 },
            { { "a" }, { "b" } }, { "a", "b" } },
        // 85 % of 1,000 bytes against a quota of 80 %: 50 bytes to free, the oldest first.
        { "quota frees oldest first until enough, skipping protected ones and counting no size as 0",
            with({}), { 95.0, 85.0 },
            { { "never", 50 * DAY, 40, "never" }, { "oldest", 40 * DAY, 30 }, { "no size", 35 * DAY, std::nullopt },
                { "third", 30 * DAY, 30 }, { "newest", 20 * DAY, 30 }, { "recent", HOUR, 100 } },
            { "never", "newest", "recent" } },
        { "emergency stops once at or below 90 %, measured before each deletion",
            with({ { "max_disk_usage_percent", "100" } }), { 95.0, 95.0, 92.0, 90.0 },
            { { "a", 60 * DAY }, { "b", 50 * DAY }, { "c", 40 * DAY }, { "d", 30 * DAY }, { "e", 20 * DAY }, { "f", 10 * DAY } },
            { "c", "d", "e", "f" } },
        { "emergency takes at most half, never and the last day included in the count but spared",
            with({ { "max_disk_usage_percent", "100" } }), { 99.0 },
            { { "never", 90 * DAY, 10, "never" }, { "a", 60 * DAY }, { "b", 50 * DAY }, { "c", 40 * DAY }, { "recent", HOUR } },
            { "never", "c", "recent" } },
        { "odd count: emergency deletes (n - 1) / 2",
            with({ { "max_disk_usage_percent", "100" } }), { 99.0 },
            { { "a", 60 * DAY }, { "b", 50 * DAY }, { "c", 40 * DAY } }, { "b", "c" } },
        { "a missing file loses its row; outside the folder and links keep row and file",
            with({ { "keep_recordings_days", "1" } }), { 50.0 },
            { { "missing", 30 * DAY, 10, "space_needed", FileAt::Missing }, { "outside", 30 * DAY, 10, "space_needed", FileAt::Outside },
                { "link out", 30 * DAY, 10, "space_needed", FileAt::LinkToOutside },
                { "link in", 30 * DAY, 10, "space_needed", FileAt::LinkInFolder } },
            { "outside", "link out", "link in" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        database.exec("DELETE FROM dvr_recordings; DELETE FROM dvr_settings;");
        // Files go as well as rows, since titles such as "a" return in later cases. remove_all
        // does nothing for a folder that does not exist, as in the first round.
        fs::remove_all(folder);
        fs::remove_all(outside);
        for (const auto& [key, value] : test.settings)
            setting(key, value);
        for (const auto& row : test.rows)
            add(row);
        // Made anew for each case, because measuring uses up the script.
        ScriptedDisk disk(test.disk);
        auto run = manager(disk).run_storage_cleanup();
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(kept_titles(), test.kept);
        for (const auto& row : test.rows) {
            bool row_kept = test.kept.count(row.title) > 0;
            auto path = folder / (row.title + ".ts");
            // Row and file must share one fate: a file left without its row, or a row without its
            // file, fails here.
            if (row.file == FileAt::Folder) {
                EXPECT_EQ(fs::exists(path), row_kept) << row.title;
            }
            if (row.file == FileAt::Outside) {
                EXPECT_TRUE(fs::exists(outside / (row.title + ".ts"))) << row.title;
            }
            if (row.file == FileAt::LinkToOutside || row.file == FileAt::LinkInFolder) {
                EXPECT_TRUE(fs::is_symlink(path)) << row.title;
                // exists follows the link, so this shows that the target survived; is_symlink
                // looks at the link itself.
                EXPECT_TRUE(fs::exists(path)) << row.title;
            }
        }
    }
}

TEST_F(Cleanup, RefusedFilesAreNamedAndTheThumbnailGoesWithItsRecording)
{
    // "1" switches the clean-up on just as "true" does in the cases above.
    setting("auto_cleanup_enabled", "1");
    setting("keep_recordings_days", "1");
    auto gone = add({ "gone" });
    // Old enough to go, but its file lies outside the folder, so row, file and thumbnail are all
    // kept.
    auto stays = add({ "stays", 30 * DAY, 10, "space_needed", FileAt::Outside });
    testing::write_text(folder / ".thumbnails" / fmt::format("{}.jpg", gone), "jpg");
    testing::write_text(folder / ".thumbnails" / fmt::format("{}.jpg", stays), "jpg");
    testing::CapturedLog log({ "kemra::dvr" }, spdlog::level::debug);
    ScriptedDisk disk({ 50.0 });
    ASSERT_TRUE(manager(disk).run_storage_cleanup());

    EXPECT_FALSE(fs::exists(folder / ".thumbnails" / fmt::format("{}.jpg", gone)));
    EXPECT_TRUE(fs::exists(folder / ".thumbnails" / fmt::format("{}.jpg", stays)));
    auto text = log.text();
    // The ended date is NOW less the default 30 days. A volume of 1,000 bytes shows as 0 GB.
    for (const std::string& expected : std::vector<std::string> {
             "Running storage cleanup...",
             "Disk usage: 50.0% (0 GB free of 0 GB)",
             fmt::format("Keeping recording {}: {} is not a regular file inside the recordings folder", stays,
                 (outside / "stays.ts").string()),
             "Deleted old recording: gone (ended 2023-10-15)",
             "Deleted 1 old recordings (1 days policy)",
             "Storage cleanup completed",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// Nothing sets auto_cleanup_enabled here, so the three rows stay even at 99 % and their sizes can
// be read after the run. The NULL becomes 25 and the 999 becomes 10, the lengths of the files;
// without a file the stored 7 is left as it was.
TEST_F(Cleanup, SizesAreRefreshedEvenWithTheSwitchOff)
{
    auto unknown = add({ "unknown", 30 * DAY, std::nullopt });
    auto stale = add({ "stale", 30 * DAY, 10 });
    database.exec(fmt::format("UPDATE dvr_recordings SET size_bytes = 999 WHERE id = {}", stale));
    auto missing = add({ "missing", 30 * DAY, 7, "space_needed", FileAt::Missing });
    ScriptedDisk disk({ 99.0 });
    ASSERT_TRUE(manager(disk).run_storage_cleanup());
    EXPECT_EQ(database.count(fmt::format("SELECT size_bytes FROM dvr_recordings WHERE id = {}", unknown)), 25);
    EXPECT_EQ(database.count(fmt::format("SELECT size_bytes FROM dvr_recordings WHERE id = {}", stale)), 10);
    EXPECT_EQ(database.count(fmt::format("SELECT size_bytes FROM dvr_recordings WHERE id = {}", missing)), 7);
}

TEST_F(Cleanup, ARunEndsWithTheErrorOfWhatItCouldNotRead)
{
    // With no reading at all the run fails with the measurement's own error.
    ScriptedDisk unmeasurable({});
    auto run = manager(unmeasurable).run_storage_cleanup();
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, DISK_INFO_UNAVAILABLE);

    ScriptedDisk disk({ 50.0 });
    // Given no folder of its own, the manager needs either storage_path or a home directory.
    auto homeless = CleanupManager { database.db, {}, [&disk](const fs::path& path) { return disk.measure(path); } };
    auto no_home = homeless.run_storage_cleanup();
    ASSERT_FALSE(no_home);
    EXPECT_EQ(no_home.error().message, "Failed to get home directory");
    setting("storage_path", folder.string());
    // The same manager now succeeds, so the folder is looked up at each run and not once at
    // construction.
    EXPECT_TRUE(homeless.run_storage_cleanup());
}

// The file system would end the path at the NUL and name another file.
TEST_F(Cleanup, APathHoldingANulByteTouchesNoFile)
{
    setting("auto_cleanup_enabled", "1");
    setting("keep_recordings_days", "1");
    auto id = add({ "cut" });
    // The stored size is set to 3 while cut.ts holds 10 bytes. A refresh that followed the
    // shortened path would write 10, so the 3 checked below shows that the file was not even
    // measured for this row.
    database.exec(fmt::format("UPDATE dvr_recordings SET file_path = file_path || char(0) || 'x', size_bytes = 3 WHERE id = {}", id));
    testing::CapturedLog log({ "kemra::dvr" }, spdlog::level::warn);
    ScriptedDisk disk({ 50.0 });
    ASSERT_TRUE(manager(disk).run_storage_cleanup());
    EXPECT_TRUE(fs::exists(folder / "cut.ts"));
    EXPECT_EQ(kept_titles(), std::set<std::string> { "cut" });
    EXPECT_EQ(database.count(fmt::format("SELECT size_bytes FROM dvr_recordings WHERE id = {}", id)), 3);
    EXPECT_NE(log.text().find(fmt::format("Skipping unreadable recording {}: invalid file_path: contains a NUL byte", id)), std::string::npos)
        << log.text();
}

TEST(ContainedFile, OnlyPathsBelowTheFolderByWholeComponents)
{
    // Comparing characters alone would take /a/recordings for a part of /a/rec. The folder itself
    // does not count as inside, and the root, which already ends in a slash, must still work.
    EXPECT_TRUE(lies_inside("/a/rec", "/a/rec/x.ts"));
    EXPECT_TRUE(lies_inside("/a/rec", "/a/rec/sub/x.ts"));
    EXPECT_TRUE(lies_inside("/", "/x.ts"));
    EXPECT_FALSE(lies_inside("/a/rec", "/a/recordings/x.ts"));
    EXPECT_FALSE(lies_inside("/a/rec", "/a/rec"));
    EXPECT_FALSE(lies_inside("/a/rec", "/a/x.ts"));
}

TEST(DiskInfo, FiguresFromSizeAndFreeSpace)
{
    // Used space is derived: 1000 - 250 = 750, which is 75 % of the total.
    EXPECT_EQ(make_disk_info(1000, 250), (DiskInfo { 1000, 250, 750, 75.0 }));
    // A total of 0 must not be divided by: 0 / 0 would give NaN, which compares equal to nothing.
    EXPECT_EQ(make_disk_info(0, 0).used_percent, 0.0);
}

// The volume df reports for the same folder; free space moves while others
// write, so only the size must match exactly.
TEST(DiskInfo, MatchesDfForTheNearestExistingFolder)
{
    testing::TempDir dir("kemra-disk");
    // -B1 makes df print bytes, the unit of DiskInfo.
    std::string command = fmt::format("df -B1 --output=size,avail '{}'", dir.path().string());
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char header[256] {};
    unsigned long long size = 0, avail = 0;
    // The first line holds the column names and must be read away before the numbers can be
    // scanned.
    ASSERT_NE(std::fgets(header, sizeof header, pipe), nullptr);
    ASSERT_EQ(std::fscanf(pipe, "%llu %llu", &size, &avail), 2);
    ::pclose(pipe);

    // None of these three folders exists, so the figures must come from dir, the nearest parent
    // that does.
    auto info = disk_info_for_path(dir.path() / "not" / "yet" / "made");
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info.value().total_bytes, size);
    // Allows a drift of 1 % of the volume's size between the two readings.
    EXPECT_NEAR(static_cast<double>(info.value().available_bytes), static_cast<double>(avail), static_cast<double>(size) * 0.01);
    EXPECT_EQ(info.value().used_bytes, info.value().total_bytes - info.value().available_bytes);

    // A relative path gives an error and is not resolved against the working directory.
    auto relative = disk_info_for_path("relative/folder");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().message, DISK_INFO_UNAVAILABLE);
}

// Counts the runs through the measurement each run starts with.
struct RunCounter {
    std::mutex mutex;
    std::condition_variable changed;
    int runs = 0;

    Result<DiskInfo> measure(bool fail)
    {
        {
            std::lock_guard lock(mutex);
            ++runs;
        }
        // Notifies after the lock is released, so the woken thread does not at once block on the
        // mutex.
        changed.notify_all();
        if (fail)
            return Error { DISK_INFO_UNAVAILABLE };
        return make_disk_info(1000, 500);
    }
    // Waits for count runs or more, since a fast task may already be past it. The condition is
    // tested before sleeping, so an earlier run is not missed, and after 30 seconds the result is
    // false instead of a hang.
    bool wait_for(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return runs >= count; });
    }
};

TEST_F(Cleanup, PeriodicTaskRunsAtOnceAndGoesOnAfterFailures)
{
    // Declared outside the block because the task's measurement refers to it until the thread has
    // ended.
    RunCounter first;
    {
        CleanupManager once { database.db, folder, [&](const fs::path&) { return first.measure(false); } };
        // The jthread passes in its stop token; at the end of the block its destructor requests a
        // stop and joins. With an hour between runs, the test finishes soon only if the stop also
        // interrupts that wait.
        std::jthread task([once](std::stop_token stop) { periodic_cleanup_task(once, stop, std::chrono::hours(1)); });
        EXPECT_TRUE(first.wait_for(1));
    }
    // The thread has been joined, so runs can be read without the mutex.
    EXPECT_EQ(first.runs, 1);

    testing::CapturedLog log({ "kemra::dvr" });
    RunCounter failing;
    {
        CleanupManager broken { database.db, folder, [&](const fs::path&) { return failing.measure(true); } };
        std::jthread task([broken](std::stop_token stop) { periodic_cleanup_task(broken, stop, std::chrono::milliseconds(1)); });
        // A third run can happen only if the task went on after two failed ones; the interval of 1
        // ms keeps the wait short.
        EXPECT_TRUE(failing.wait_for(3));
    }
    EXPECT_NE(log.text().find("Cleanup failed: Could not determine disk info for path"), std::string::npos);
}

}
}
