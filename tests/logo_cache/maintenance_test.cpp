/*
 * Checks the upkeep of the logo cache: its statistics, pruning by age and size, and clearing.
 * Tests seed rows and matching files directly, run one operation, then compare the hashes left in
 * the table with the names left in the folder, because the two must stay in step. Times are given
 * relative to the fixed T0, which is passed in as the current time, so results do not depend on
 * the clock.
 */
#include "logo_cache/get_cached_logo.h"
#include "logo_cache/logo_keys.h"
#include "logo_cache/maintenance.h"
#include "logo_cache_test_support.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace kemra::logo_cache {
namespace {

// One seeded table row. A size of zero stands for a logo that was never stored, and an empty time
// becomes NULL.
struct Row {
    std::string hash;
    std::int64_t size;
    std::optional<std::int64_t> last_fetched;
    std::int64_t fail_count = 0;
    std::optional<std::int64_t> last_failed_at = {};
};

class LogoMaintenance : public LogoCacheFixture {
protected:
    // Rows with a size also get their file.
    void seed(const std::vector<Row>& rows)
    {
        // Also run on a database that already exists, as the prune cases seed again after each
        // clear.
        ASSERT_TRUE(init_logo_cache_db(*state));
        auto sql = [](const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : std::string("NULL"); };
        for (const auto& row : rows) {
            exec(fmt::format("INSERT INTO logo_cache_meta (url_hash, original_url, last_fetched, fail_count, last_failed_at, file_ext, file_size) "
                             "VALUES ('{0}', 'http://x/{0}.png', {1}, {2}, {3}, 'png', {4})",
                row.hash, sql(row.last_fetched), row.fail_count, sql(row.last_failed_at), row.size));
            // The file has exactly the recorded number of bytes, so the table and the disk agree
            // on the total.
            if (row.size > 0)
                kemra::testing::write_text(state->cache_dir / (row.hash + ".png"), std::string(static_cast<std::size_t>(row.size), 'x'));
        }
    }

    std::set<std::string> rows() const
    {
        std::set<std::string> hashes;
        auto handle = connection();
        auto statement = db::Statement::prepare(handle.handle(), "SELECT url_hash FROM logo_cache_meta").release_value();
        // An error ends the loop like the last row does, so a failed read shows up as missing
        // hashes.
        while (statement.step().value_or(false))
            hashes.insert(statement.column_text(0));
        return hashes;
    }

    std::set<std::string> files() const
    {
        std::set<std::string> names;
        // Throws if the folder does not exist, so call this only once something has created it.
        for (const auto& entry : std::filesystem::directory_iterator(state->cache_dir)) {
            // Passes over anything else in the folder, so a leftover with another extension needs
            // its own check.
            if (entry.path().extension() == ".png")
                names.insert(entry.path().stem().string());
        }
        return names;
    }
};

constexpr std::int64_t DAY = SECONDS_PER_DAY;

TEST_F(LogoMaintenance, StatsOnAFreshInstallCreateTheDatabaseAndEchoTheArguments)
{
    auto stats = logo_cache_stats(*state, true, 262'144'000, 30);
    ASSERT_TRUE(stats) << stats.error().message;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Json(stats.value()), (Json { { "total_files", 0 }, { "total_bytes", 0 }, { "enabled", true }, { "max_bytes", 262'144'000 }, { "ttl_days", 30 } }));
    EXPECT_TRUE(std::filesystem::exists(state->db_path));

    // The failed row has no stored bytes and is left out of both totals: two files, 100 + 50 = 150
    // bytes.
    seed({ { "a", 100, T0 }, { "b", 50, T0 }, { "failed", 0, std::nullopt, 2, T0 } });
    auto counted = logo_cache_stats(*state, false, 0, 0).release_value();
    EXPECT_EQ(counted.total_files, 2u);
    EXPECT_EQ(counted.total_bytes, 150u);
    EXPECT_FALSE(counted.enabled);
}

TEST_F(LogoMaintenance, PruneBeforeAnyLogoCreatesNothing)
{
    // The limits are real ones, so it is the missing folder that makes this a successful no-op.
    EXPECT_TRUE(prune_logo_cache(*state, 1000, 30, T0));
    EXPECT_FALSE(std::filesystem::exists(state->cache_dir));
}

TEST_F(LogoMaintenance, PruneRemovesByAgeThenOldFailuresThenOldestFirstToTheLimit)
{
    struct Case {
        std::string name;
        std::vector<Row> seeded;
        std::uint64_t max_bytes;
        std::uint32_t ttl_days;
        std::set<std::string> kept;
    };
    // A zero for `max_bytes` or `ttl_days` switches that limit off. Failed rows go after 30 days
    // even then, but only those with enough failures: three at 31 days are removed, two at 90 days
    // stay. For the size limit, 600 + 300 + 400 = 1300 exceeds 1000, and dropping the oldest
    // leaves 700. In the last case the age limit leaves 600 of 1500 bytes, which fits in 700;
    // working from the earlier total would cost `a` and `b` too.
    const std::vector<Case> cases {
        { "age limit", { { "old", 10, T0 - 31 * DAY }, { "young", 10, T0 - 29 * DAY } }, 0, 30, { "young" } },
        { "no age limit", { { "old", 10, T0 - 400 * DAY } }, 0, 0, { "old" } },
        { "failed rows past 30 days",
            { { "dead-old", 0, std::nullopt, 3, T0 - 31 * DAY }, { "dead-new", 0, std::nullopt, 3, T0 - 29 * DAY },
                { "failing-old", 0, std::nullopt, 2, T0 - 90 * DAY } },
            0, 0, { "dead-new", "failing-old" } },
        { "oldest first until it fits", { { "first", 600, T0 - 3 }, { "second", 300, T0 - 2 }, { "third", 400, T0 - 1 } }, 1000, 0,
            { "second", "third" } },
        { "under the limit", { { "first", 600, T0 - 3 }, { "second", 300, T0 - 2 } }, 1000, 0, { "first", "second" } },
        { "size limit after the age limit", { { "old", 900, T0 - 40 * DAY }, { "a", 300, T0 - 2 }, { "b", 300, T0 - 1 } }, 700, 30,
            { "a", "b" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties what the case before left; in the first round there is no folder yet.
        ASSERT_TRUE(clear_logo_cache(*state));
        seed(c.seeded);
        auto pruned = prune_logo_cache(*state, c.max_bytes, c.ttl_days, T0);
        ASSERT_TRUE(pruned) << pruned.error().message;
        EXPECT_EQ(rows(), c.kept);
        std::set<std::string> kept_files;
        for (const auto& row : c.seeded) {
            // Failed rows may be kept without having a file, so they are not expected on disk.
            if (row.size > 0 && c.kept.contains(row.hash))
                kept_files.insert(row.hash);
        }
        EXPECT_EQ(files(), kept_files);
    }
}

TEST_F(LogoMaintenance, ClearEmptiesTheCacheWhileAConnectionHoldsTheDatabase)
{
    seed({ { "a", 100, T0 }, { "b", 50, T0 } });
    // No row names this file, so a clear that went by the table alone would leave it behind.
    kemra::testing::write_text(state->cache_dir / "orphan.webp", "left by an earlier failure");
    std::filesystem::create_directory(state->cache_dir / "sub");
    auto held = connection();
    // Has the connection read the database before the clear.
    ASSERT_TRUE(db::exec(held.handle(), "SELECT COUNT(*) FROM logo_cache_meta"));

    ASSERT_TRUE(clear_logo_cache(*state));
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(std::filesystem::exists(state->cache_dir / "orphan.webp"));
    // Subfolders are left alone, and the database file stays because the held connection still
    // uses it.
    EXPECT_TRUE(std::filesystem::exists(state->cache_dir / "sub"));
    EXPECT_TRUE(std::filesystem::exists(state->db_path));
    EXPECT_TRUE(rows().empty());

    // The connection held across the clear still works on the same, emptied database.
    ASSERT_TRUE(db::exec(held.handle(), "INSERT INTO logo_cache_meta (url_hash, original_url, file_ext) VALUES ('c', 'u', 'png')"));
    EXPECT_EQ(rows(), (std::set<std::string> { "c" }));
    // The new row was inserted without a size, so it exists but does not count as a file.
    EXPECT_EQ(logo_cache_stats(*state, true, 0, 0).release_value().total_files, 0u);
}

TEST_F(LogoMaintenance, ClearWithoutAFolderSucceedsAndTheNextLogoIsFetchedAgain)
{
    EXPECT_TRUE(clear_logo_cache(*state));
    EXPECT_FALSE(std::filesystem::exists(state->cache_dir));

    serve("/logo.png", "abc");
    ASSERT_TRUE(get_cached_logo(*state, server.url("/logo.png"), T0));
    ASSERT_TRUE(clear_logo_cache(*state));
    EXPECT_EQ(logo_cache_stats(*state, true, 0, 0).release_value().total_files, 0u);
    // Same URL and same time as before, so a surviving row or file would have answered without the
    // second request.
    ASSERT_TRUE(get_cached_logo(*state, server.url("/logo.png"), T0));
    EXPECT_EQ(requests_for("/logo.png"), 2u);
}

}
}
