/*
 * Runs the download and local library commands through their registered handlers, as a page would,
 * against a fake HTTP server. The fixture gathers both command lists into one map by name, and
 * each test sends JSON arguments through `call`. A download answers at once and goes on in the
 * background, so its outcome is read from the events delivered to a recording page. That page has
 * to listen before the command is called, and `drain_until` on the fake main thread has to run for
 * the deliveries to arrive.
 */
#include "downloads/commands.h"
#include "fakes/fake_http_server.h"
#include "local_lib/commands.h"
#include "services/recording_page.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/handler_call.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace kemra::downloads {
namespace {

namespace fs = std::filesystem;

class DownloadCommands : public ::testing::Test {
protected:
    DownloadCommands()
        : app(platform::AppPaths::from_environment(), main_thread, 2)
    {
        for (auto& binding : commands())
            handlers[binding.name] = binding.handler;
        // Assigned after the download commands, so a name present in both lists would end up with
        // this handler.
        for (auto& binding : local_lib::commands())
            handlers[binding.name] = binding.handler;
        server.route("/film", [](const fakes::FakeRequest&) { return fakes::FakeResponse { .body = std::string(3000, 'f') }; });
    }

    Result<Json> call(const std::string& command, Json args)
    {
        // `at` throws for a name that was never registered, where `operator[]` would insert an
        // empty handler.
        return kemra::testing::call_handler(app, handlers.at(command), command, std::move(args));
    }

    // Declared before `app`, which is built from it and so has to be destroyed first.
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app;
    std::map<std::string, shell::Handler> handlers;
    fakes::FakeHttpServer server;
    kemra::testing::TempDir dir;
};

TEST_F(DownloadCommands, DownloadRunsInTheBackgroundAndReportsOnce)
{
    auto page = std::make_shared<kemra::testing::RecordingPage>();
    app.events().listen(page, DOWNLOAD_EVENT, {}, 7);
    // The `Movies` folder is not created here, so the download has to make it.
    auto save = dir.path() / "Movies" / "Film.mp4";
    auto answer = call("download_media",
        Json { { "request", { { "id", "d1" }, { "title", "Film" }, { "url", server.url("/film") }, { "save_path", save.string() } } } });
    ASSERT_TRUE(answer) << answer.error().message;
    // The command itself returns nothing; the result of the download comes later as an event.
    EXPECT_TRUE(answer.value().is_null());

    auto completed = [&] {
        for (const auto& delivery : page->deliveries) {
            if (delivery.text.find("\"completed\"") != std::string::npos)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(main_thread.drain_until(completed, std::chrono::seconds(20)));
    EXPECT_EQ(fs::file_size(save), 3000u);
    // Finished: nothing left to pause or cancel.
    for (const char* command : { "pause_download", "cancel_download" }) {
        auto refused = call(command, Json { { "id", "d1" } });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Download not found or already finished");
    }
}

TEST_F(DownloadCommands, OlderDownloadOfTheSameIdLeavesTheNewerOneControllable)
{
    // Three chunks 100 ms apart keep the older download running while the second one starts under
    // the same id.
    server.route("/slow", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { .chunks = { "a", "b", "c" }, .chunk_delay = std::chrono::milliseconds(100) };
    });
    // Long enough to be paused, short enough never to fill a disk.
    server.route("/long", [](const fakes::FakeRequest&) {
        // 400 pieces of 4096 bytes make 1,638,400 bytes, and at 50 ms apiece they last about 20
        // seconds, well past the end of the slow download.
        return fakes::FakeResponse { .chunks = std::vector<std::string>(400, std::string(4096, 'x')), .chunk_delay = std::chrono::milliseconds(50) };
    });
    auto page = std::make_shared<kemra::testing::RecordingPage>();
    app.events().listen(page, DOWNLOAD_EVENT, {}, 7);
    auto request = [&](const char* route, const char* name) {
        return Json { { "request",
            { { "id", "same" }, { "title", name }, { "url", server.url(route) }, { "save_path", (dir.path() / name).string() } } } };
    };
    ASSERT_TRUE(call("download_media", request("/slow", "older.ts")));
    ASSERT_TRUE(call("download_media", request("/long", "newer.ts")));
    // Builds a check for `drain_until`. Both downloads share one id, so the title is what tells
    // their events apart.
    auto seen = [&](const char* status, const char* title) {
        return [&page, status, title] {
            for (const auto& delivery : page->deliveries) {
                auto event = Json::parse(delivery.text)["payload"];
                if (event["status"] == status && event["title"] == title)
                    return true;
            }
            return false;
        };
    };
    // The older download has to finish first: the pause below then shows that its end did not take
    // the newer one's control entry with it.
    ASSERT_TRUE(main_thread.drain_until(seen("completed", "older.ts"), std::chrono::seconds(20)));
    auto paused = call("pause_download", Json { { "id", "same" } });
    ASSERT_TRUE(paused) << paused.error().message;
    EXPECT_TRUE(main_thread.drain_until(seen("paused", "newer.ts"), std::chrono::seconds(20)));
}

TEST_F(DownloadCommands, RequestIsCheckedBeforeAnythingStarts)
{
    // The fractional duration is what gets the request refused; the other fields are well formed.
    auto answer = call("download_media", Json { { "request", { { "id", "d1" }, { "title", "Film" }, { "url", "http://h/x" },
                                                          { "save_path", "/tmp/x" }, { "duration_secs", 5400.5 } } } });
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with("invalid args `request` for command `download_media`")) << answer.error().message;
    // Nothing was registered under the id, so there is nothing to cancel.
    EXPECT_FALSE(call("cancel_download", Json { { "id", "d1" } }));
}

TEST_F(DownloadCommands, PathCheckAndDeletion)
{
    auto file = dir.path() / "a.mkv";
    kemra::testing::write_text(file, "x");
    EXPECT_EQ(call("check_path_exists", Json { { "path", file.string() } }).value(), Json(true));
    // A folder counts as existing too, not just a regular file.
    EXPECT_EQ(call("check_path_exists", Json { { "path", dir.path().string() } }).value(), Json(true));
    EXPECT_TRUE(call("delete_download_file", Json { { "path", file.string() } }));
    EXPECT_EQ(call("check_path_exists", Json { { "path", file.string() } }).value(), Json(false));
    EXPECT_EQ(call("check_path_exists", Json { { "path", "" } }).value(), Json(false));
}

}
}
