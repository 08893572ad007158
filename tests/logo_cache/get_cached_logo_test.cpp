/*
 * Exercises get_cached_logo against a local test server and checks both its answers and the rows
 * and files it leaves behind. A lookup goes from the URL hash to a database row, then to the file,
 * and to the network only if those do not serve. Time is passed in as seconds, so expiry of the
 * failure window is tested without waiting. Request counts show whether an answer came from the
 * cache, and direct SQL shows or alters what was stored.
 */
#include "logo_cache/get_cached_logo.h"
#include "logo_cache/logo_keys.h"
#include "logo_cache_test_support.h"
#include "support/captured_log.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace kemra::logo_cache {
namespace {

using GetCachedLogo = LogoCacheFixture;

TEST_F(GetCachedLogo, MissDownloadsAndStoresThenHitReadsTheFileWithoutARequest)
{
    serve("/logo.svg", "abc");
    const auto url = server.url("/logo.svg");

    auto first = get_cached_logo(*state, url, T0);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first.value(), "data:image/svg+xml;base64,YWJj");
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), LOGO_USER_AGENT);

    // A minute later the row and file still serve. The request count below stays at one.
    auto second = get_cached_logo(*state, url, T0 + 60);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second.value(), first.value());
    EXPECT_EQ(requests_for("/logo.svg"), 1u);

    const auto file = state->cache_dir / (logo_url_hash(url) + ".svg");
    EXPECT_EQ(kemra::testing::read_text(file), "abc");
    EXPECT_EQ(number("SELECT file_size FROM logo_cache_meta"), 3);
    // Still the time of the download: the hit at T0 + 60 did not move it.
    EXPECT_EQ(number("SELECT last_fetched FROM logo_cache_meta"), T0);
    // Written under a temporary name and renamed: nothing else is left in the folder.
    std::size_t entries = 0;
    // Only names beginning with the URL hash are counted, which leaves out the cache's other files
    // but would include a leftover temporary file named after the hash.
    for (const auto& entry : std::filesystem::directory_iterator(state->cache_dir))
        entries += entry.path().filename().string().starts_with(logo_url_hash(url));
    EXPECT_EQ(entries, 1u);
}

TEST_F(GetCachedLogo, TheStoredExtensionNamesTheFileAndItsMediaType)
{
    serve("/plain", "abc");
    const auto url = server.url("/plain");
    // A URL without an extension is stored as png.
    ASSERT_EQ(get_cached_logo(*state, url, T0).value_or(""), "data:image/png;base64,YWJj");

    const auto hash = logo_url_hash(url);
    // File and row are changed together. The URL still suggests png, so an answer of image/webp
    // with no second request shows that the row's file_ext decides both the file to open and the
    // media type.
    std::filesystem::rename(state->cache_dir / (hash + ".png"), state->cache_dir / (hash + ".webp"));
    exec("UPDATE logo_cache_meta SET file_ext = 'webp'");
    EXPECT_EQ(get_cached_logo(*state, url, T0).value_or(""), "data:image/webp;base64,YWJj");
    EXPECT_EQ(requests_for("/plain"), 1u);
}

TEST_F(GetCachedLogo, ThreeFailuresMarkTheUrlDeadForSevenDays)
{
    serve("/gone.png", "", 404);
    const auto url = server.url("/gone.png");
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The failures are stamped T0, T0 + 1 and T0 + 2, so the window below is measured from T0
        // + 2.
        auto failed = get_cached_logo(*state, url, T0 + attempt);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, DOWNLOAD_FAILED);
    }
    EXPECT_EQ(number("SELECT fail_count FROM logo_cache_meta"), 3);
    EXPECT_EQ(number("SELECT file_size FROM logo_cache_meta"), 0);

    // The last second inside the window. The refusal makes no request, as the count of three below
    // shows.
    auto refused = get_cached_logo(*state, url, T0 + 2 + DEAD_WINDOW_SECONDS - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, MARKED_DEAD);
    // A failure stamped in the future counts as recent.
    EXPECT_EQ(get_cached_logo(*state, url, T0 - 1000).error().message, MARKED_DEAD);
    EXPECT_EQ(requests_for("/gone.png"), 3u);

    // Seven days after the last failure one new attempt is made, and its failure renews the window.
    EXPECT_EQ(get_cached_logo(*state, url, T0 + 2 + DEAD_WINDOW_SECONDS).error().message, DOWNLOAD_FAILED);
    EXPECT_EQ(requests_for("/gone.png"), 4u);
    // One failed retry was enough to close the URL again, because the earlier failures were still
    // counted.
    EXPECT_EQ(get_cached_logo(*state, url, T0 + 3 + DEAD_WINDOW_SECONDS).error().message, MARKED_DEAD);
    EXPECT_EQ(requests_for("/gone.png"), 4u);

    // A success from any state clears the failures.
    serve("/gone.png", "back");
    EXPECT_TRUE(get_cached_logo(*state, url, T0 + 3 * DEAD_WINDOW_SECONDS));
    EXPECT_EQ(number("SELECT fail_count FROM logo_cache_meta"), 0);
    // A NULL cannot be compared with a number, so the test counts the rows in which the column is
    // empty.
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta WHERE last_failed_at IS NULL"), 1);
}

TEST_F(GetCachedLogo, AMissingFileIsFetchedAgainAndAFailedRefetchKeepsTheOldRecord)
{
    serve("/logo.jpg", "jpeg bytes");
    const auto url = server.url("/logo.jpg");
    ASSERT_TRUE(get_cached_logo(*state, url, T0));
    const auto file = state->cache_dir / (logo_url_hash(url) + ".jpg");
    // The row stays and still describes a stored logo, so the next lookup has to notice that the
    // file is gone.
    std::filesystem::remove(file);

    ASSERT_TRUE(get_cached_logo(*state, url, T0 + 1));
    EXPECT_EQ(requests_for("/logo.jpg"), 2u);
    EXPECT_TRUE(std::filesystem::exists(file));

    // A file cut short (a power loss before its data reached the disk) is not served.
    kemra::testing::write_text(file, "jpeg");
    // The row records 10 bytes for "jpeg bytes" while the file now holds 4. The mismatch leads to
    // a new download, and the full text is returned.
    EXPECT_EQ(get_cached_logo(*state, url, T0 + 1).value_or(""), "data:image/jpeg;base64,anBlZyBieXRlcw==");
    EXPECT_EQ(requests_for("/logo.jpg"), 3u);

    std::filesystem::remove(file);
    serve("/logo.jpg", "", 500);
    EXPECT_EQ(get_cached_logo(*state, url, T0 + 2).error().message, DOWNLOAD_FAILED);
    // Size and extension still describe the last good download; only the failure count has
    // changed.
    EXPECT_EQ(number("SELECT file_size FROM logo_cache_meta"), 10);
    EXPECT_EQ(number("SELECT file_ext = 'jpg' FROM logo_cache_meta"), 1);
    EXPECT_EQ(number("SELECT fail_count FROM logo_cache_meta"), 1);
}

TEST_F(GetCachedLogo, AnOversizedBodyIsAFailedDownload)
{
    // The limit is inclusive: one byte over it fails, exactly MAX_LOGO_BYTES succeeds.
    serve("/huge.png", std::string(MAX_LOGO_BYTES + 1, 'x'));
    serve("/limit.png", std::string(MAX_LOGO_BYTES, 'x'));
    EXPECT_EQ(get_cached_logo(*state, server.url("/huge.png"), T0).error().message, DOWNLOAD_FAILED);
    // Read before limit.png is looked up, while the table holds a single row and the query needs
    // no filter.
    EXPECT_EQ(number("SELECT fail_count FROM logo_cache_meta"), 1);
    EXPECT_FALSE(std::filesystem::exists(state->cache_dir / (logo_url_hash(server.url("/huge.png")) + ".png")));
    EXPECT_TRUE(get_cached_logo(*state, server.url("/limit.png"), T0));
}

TEST_F(GetCachedLogo, ARowThatCannotBeWrittenIsLoggedAndTheLogoStillAnswered)
{
    serve("/logo.png", "abc");
    // The table has to exist before a trigger can be attached to it.
    ASSERT_TRUE(init_logo_cache_db(*state));
    // Makes SQLite abort each insert into the table with a recognisable text, which the log is
    // then searched for.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON logo_cache_meta BEGIN SELECT RAISE(ABORT, 'refused here'); END;");
    kemra::testing::CapturedLog log({ "kemra::logo_cache" });
    const auto url = server.url("/logo.png?token=secret");

    EXPECT_EQ(get_cached_logo(*state, url, T0).value_or(""), "data:image/png;base64,YWJj");
    EXPECT_NE(log.text().find("refused here"), std::string::npos) << log.text();
    // The query part of a URL may carry a token, so it must stay out of the log even when the
    // write fails.
    EXPECT_EQ(log.text().find("secret"), std::string::npos) << log.text();
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta"), 0);
}

TEST_F(GetCachedLogo, BlankUrlsAreRefusedButSurroundingSpacesAreKept)
{
    EXPECT_EQ(get_cached_logo(*state, " \t ", T0).error().message, EMPTY_URL);
    // A blank URL is turned down before the cache folder is created.
    EXPECT_FALSE(std::filesystem::exists(state->cache_dir));

    serve("/spaced.png", "abc");
    // The download works despite the spaces, but the row keeps the URL exactly as passed and the
    // hash is taken over that same text. Trimming in one place only would make later lookups miss.
    const auto url = " " + server.url("/spaced.png") + " ";
    ASSERT_TRUE(get_cached_logo(*state, url, T0));
    auto handle = connection();
    auto statement = db::Statement::prepare(handle.handle(), "SELECT original_url, url_hash FROM logo_cache_meta").release_value();
    ASSERT_TRUE(statement.step().value_or(false));
    EXPECT_EQ(statement.column_text(0), url);
    EXPECT_EQ(statement.column_text(1), logo_url_hash(url));
}

TEST_F(GetCachedLogo, AFolderRemovedWhileRunningIsRecreated)
{
    serve("/logo.png", "abc");
    ASSERT_TRUE(get_cached_logo(*state, server.url("/logo.png"), T0));
    // Takes the database along with the logos while the state object lives on. The next lookup
    // must rebuild folder, table and row, and so has to download again.
    std::filesystem::remove_all(state->cache_dir);
    ASSERT_TRUE(get_cached_logo(*state, server.url("/logo.png"), T0));
    EXPECT_TRUE(std::filesystem::exists(state->db_path));
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta"), 1);
    EXPECT_EQ(requests_for("/logo.png"), 2u);
}

TEST_F(GetCachedLogo, ConcurrentLookupsShareTheCacheAndEachRowIsWrittenOnce)
{
    // Misses, hits and failures from many threads at once, through the one shared connection.
    constexpr int THREADS = 8, LOGOS = 24;
    // Every fourth logo (3, 7, 11 and so on) answers 404, which makes 6 failures and 18 successes
    // among 24.
    for (int i = 0; i < LOGOS; ++i)
        serve("/logo" + std::to_string(i) + ".png", std::string(100 + i, 'x'), i % 4 == 3 ? 404 : 200);
    std::atomic<int> answered { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop changes it while threads run. What is captured
        // by reference outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                for (int i = 0; i < LOGOS; ++i) {
                    // Each thread starts 5 logos further on, wrapping at 24: 0, 5, 10, 15, 20, 1,
                    // 6, 11. Threads thus meet different logos at the same time, yet each still
                    // visits all 24 per round.
                    const int logo = (i + t * 5) % LOGOS;
                    auto answer = get_cached_logo(*state, server.url("/logo" + std::to_string(logo) + ".png"), T0);
                    answered += answer && answer.value().starts_with("data:image/png;base64,");
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    // 8 threads times 2 rounds times 24 logos is 384 lookups, and three quarters of them, 288,
    // find a logo.
    EXPECT_EQ(answered.load(), THREADS * 2 * LOGOS * 3 / 4);
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta"), LOGOS);
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta WHERE file_size > 0"), LOGOS * 3 / 4);
    // Only whether a row has failures is checked, since the exact count depends on how the threads
    // interleave.
    EXPECT_EQ(number("SELECT SUM(fail_count > 0) FROM logo_cache_meta"), LOGOS / 4);
}

}
}
