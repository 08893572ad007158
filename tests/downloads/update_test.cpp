/*
 * Checks the yt-dlp updater against a fake release server and a temporary bin folder. The updater
 * tests choose with release.set what the server answers, call update with a config pointing at it,
 * then look at the answer, the folder and the recorded requests. The last two tests call
 * tool_version, ytdlp_info and published_digest directly, without a server.
 */
#include "download_fixture.h"
#include "downloads/ytdlp_update.h"
#include "fakes/fake_ytdlp_release.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace kemra::downloads {
namespace {

namespace fs = std::filesystem;
using fakes::FakeYtdlpRelease;
using namespace testing_support;

const std::string OLD_TOOL = "#!/bin/sh\necho 2020.01.01\n";

class YtdlpUpdate : public ::testing::Test {
protected:
    // With trusted false ca_file keeps its default, so the config does not name the fake server's
    // certificate and the download is expected to fail.
    UpdateConfig config(bool trusted = true)
    {
        UpdateConfig config;
        config.target_folder = dir.path() / "bin";
        config.api_base = release.base_url();
        config.download_base = release.base_url();
        if (trusted)
            config.ca_file = release.ca_file().string();
        config.version_timeout = std::chrono::seconds(10);
        return config;
    }

    void install_old()
    {
        fs::create_directories(dir.path() / "bin");
        write_file(target(), OLD_TOOL);
        ::chmod(target().c_str(), 0755);
    }

    fs::path target() const { return dir.path() / "bin" / "yt-dlp"; }

    // The error_code overload gives an empty list for a missing folder instead of throwing.
    std::vector<std::string> folder_entries() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(dir.path() / "bin", ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // dir comes before release because members are initialised in this order and release needs
    // dir.path().
    testing::TempDir dir;
    FakeYtdlpRelease release { dir.path() / "ca.pem" };
    YtdlpUpdater updater;
};

TEST_F(YtdlpUpdate, InstallsAVerifiedReleaseOverTheOldOne)
{
    install_old();
    release.set({});
    auto answer = updater.update(config());
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value()["status"], "updated");
    EXPECT_EQ(answer.value()["version"], "2099.01.01");
    EXPECT_EQ(answer.value()["latestVersion"], "2099.01.01");
    EXPECT_EQ(answer.value()["path"], target().string());
    EXPECT_TRUE(answer.value()["message"].is_null());
    EXPECT_EQ(tool_version(target().string(), {}), "2099.01.01");
    // perms::all also covers the set-user-ID, set-group-ID and sticky bits, so none of these may
    // be set.
    EXPECT_EQ(fs::status(target()).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(folder_entries(), std::vector<std::string> { "yt-dlp" });

    // The same tag again: nothing is fetched but the tag.
    auto before = release.requests().size();
    auto again = updater.update(config());
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value()["status"], "upToDate");
    EXPECT_EQ(release.requests().size(), before + 1);
}

TEST_F(YtdlpUpdate, WithoutTheApiTheLatestDownloadIsTaken)
{
    release.set({ .api_answers = false });
    auto answer = updater.update(config());
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value()["status"], "updated");
    // Without the API there is no tag to report, so latestVersion is null although the install
    // succeeded. The digest list is still asked for on this road.
    EXPECT_TRUE(answer.value()["latestVersion"].is_null());
    EXPECT_EQ(release.requests().back().path, "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS");
}

TEST_F(YtdlpUpdate, EveryDoubtLeavesTheTargetAlone)
{
    struct Case {
        const char* name;
        FakeYtdlpRelease::Release release;
        bool trusted;
        std::string error_start;
    };
    const Case cases[] = {
        { "digest differs", { .sums = FakeYtdlpRelease::Sums::Wrong }, true, "Failed to verify yt-dlp: " },
        { "digest list missing", { .sums = FakeYtdlpRelease::Sums::Missing }, true, "Failed to verify yt-dlp: " },
        { "no entry for the asset", { .sums = FakeYtdlpRelease::Sums::NoEntry }, true, "Failed to verify yt-dlp: " },
        { "empty body", { .asset = FakeYtdlpRelease::Asset::Empty }, true, "Downloaded file is empty" },
        { "asset missing", { .asset = FakeYtdlpRelease::Asset::Missing }, true, "Download failed with HTTP 404 Not Found" },
        { "asset does not run", { .asset = FakeYtdlpRelease::Asset::ExitsOne }, true,
            "Downloaded yt-dlp failed to run; keeping the current version" },
        { "server not trusted", {}, false, "Failed to download yt-dlp: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the old tool back, so a target replaced in one round cannot spoil the next.
        install_old();
        release.set(c.release);
        auto answer = updater.update(config(c.trusted));
        ASSERT_FALSE(answer);
        EXPECT_TRUE(answer.error().message.starts_with(c.error_start)) << answer.error().message;
        EXPECT_EQ(read_file(target()), OLD_TOOL);
        EXPECT_EQ(folder_entries(), std::vector<std::string> { "yt-dlp" });
    }
}

TEST_F(YtdlpUpdate, OneUpdateAtATime)
{
    release.set({});
    // Each thread writes its own result and both are read after the joins, so no lock is needed.
    // The initial error fails the assertion if a thread stores nothing.
    Result<Json> first = Error { "not run" };
    Result<Json> second = Error { "not run" };
    std::thread a([&] { first = updater.update(config()); });
    std::thread b([&] { second = updater.update(config()); });
    a.join();
    b.join();
    ASSERT_TRUE(first && second);
    std::vector<std::string> statuses { first.value()["status"], second.value()["status"] };
    // Either thread may come first, hence the sort; 'T' comes before 'd'. Two times "updated"
    // would mean that the second call did not notice the first one's install.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<std::string> { "upToDate", "updated" }));
}

TEST(ToolVersion, TrimmedOutputOfASuccessfulRun)
{
    testing::TempDir dir;
    struct Case {
        const char* script;
        std::optional<std::string> version;
    };
    // No output, exit code 3 despite a printed 1.0, and a run past the 500 ms limit all give no
    // version. exec turns the shell itself into sleep, so there is no child process to outlive it.
    const Case cases[] = {
        { "#!/bin/sh\nprintf ' 2024.1.1\\n'\n", "2024.1.1" },
        { "#!/bin/sh\n", std::nullopt },
        { "#!/bin/sh\necho 1.0\nexit 3\n", std::nullopt },
        { "#!/bin/sh\nexec sleep 30\n", std::nullopt },
    };
    int n = 0;
    for (const auto& c : cases) {
        auto path = dir.path() / fmt::format("tool{}", n++);
        write_file(path, c.script);
        ::chmod(path.c_str(), 0755);
        EXPECT_EQ(tool_version(path.string(), {}, std::chrono::milliseconds(500)), c.version) << c.script;
    }
    EXPECT_EQ(tool_version((dir.path() / "missing").string(), {}), std::nullopt);

    auto info = ytdlp_info(std::nullopt, {});
    EXPECT_EQ(info, (Json { { "found", false }, { "path", nullptr }, { "version", nullptr } }));
}

TEST(PublishedDigest, FindsTheAssetLine)
{
    std::string digest(64, 'a');
    // The first line names yt-dlp.exe and is passed over; the second has a * before the name, and
    // its upper-case digest comes back in lower case.
    EXPECT_EQ(published_digest(digest + "  yt-dlp.exe\n" + std::string(64, 'B') + " *yt-dlp\n", "yt-dlp"), std::string(64, 'b'));
    EXPECT_EQ(published_digest(digest + "  yt-dlp_linux\n", "yt-dlp"), std::nullopt);
    // A SHA-256 digest has 64 hex digits, so the three of "abc" are refused.
    EXPECT_EQ(published_digest("abc  yt-dlp\n", "yt-dlp"), std::nullopt);
}

}
}
