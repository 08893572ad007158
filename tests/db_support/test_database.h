#pragma once

#include "db/statement.h"
#include "dvr/database.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::testing {

// Sleeps the retrying writers asked for, recorded instead of slept.
struct RecordedSleeps {
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> sleeps;

    std::vector<std::chrono::milliseconds> taken()
    {
        std::lock_guard lock(mutex);
        return sleeps;
    }
};

struct TestDatabaseOptions {
    std::size_t connections = 4;
    std::chrono::milliseconds busy_timeout { 50 };
    std::chrono::milliseconds connection_timeout { 2000 };
    bool library_schema = true;          // the page's tables the writers need
    bool record_sleeps = true;           // retry sleeps recorded, not slept
    db::ConnectionCustomizer extra_setup; // run after the busy time-out on each connection
    std::vector<std::string> page_fixtures; // loaded after the library schema, before the native open
    dvr::UnixClock clock;                   // none: the system clock
    std::function<void(std::chrono::milliseconds)> on_retry_sleep; // called, after recording, instead of sleeping
};

// A kemra.db in its own temporary folder, opened like the real one but with a
// small pool and short waits.
struct TestDatabase {
    explicit TestDatabase(TestDatabaseOptions options = {});

    TempDir dir;
    std::filesystem::path path;
    std::shared_ptr<RecordedSleeps> sleeps = std::make_shared<RecordedSleeps>();
    std::shared_ptr<dvr::DvrDatabase> db;

    // A plain connection of the test's own, outside the pool.
    db::Connection raw_connection() const;
    void exec(const std::string& sql) const;
    std::int64_t count(const std::string& sql) const;
    std::string text(const std::string& sql) const;
};

// Runs every statement of a fixture file.
void load_fixture(sqlite3* handle, const std::string& name);

}
