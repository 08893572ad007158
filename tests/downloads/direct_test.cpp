/*
 * Exercises the direct HTTP download at two levels against a fake server. `run` calls the
 * downloader itself and checks its outcome, while the later tests call `run_download_task`, which
 * adds the registry entry and the final event. Progress is gathered in the shared `EventLog`,
 * whose hooks also let a test pause, cancel or stop a transfer from inside one of its own progress
 * events. The server keeps its requests for a whole test, so a case that looks at them has to
 * remember how many came before it.
 */
#include "download_fixture.h"
#include "downloads/active_downloads.h"
#include "downloads/download_task.h"
#include "fakes/fake_http_server.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kemra::downloads {
namespace {

namespace fs = std::filesystem;
using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace testing_support;

const std::string FILE_BYTES = pattern(15000);

// How the fake answers a Range request.
enum class RangeAnswer { Honour, WrongStart, Ignore };

// Answers with the whole file when no range is asked for or the range is to be ignored, otherwise
// with a 206 for the tail of the file. For "bytes=5000-" the honest answer is 10000 bytes with
// "Content-Range: bytes 5000-14999/15000".
FakeResponse ranged(const FakeRequest& request, RangeAnswer answer)
{
    auto range = request.header("Range");
    if (range.empty() || answer == RangeAnswer::Ignore)
        return FakeResponse { .headers = { { "Content-Length", std::to_string(FILE_BYTES.size()) } }, .body = FILE_BYTES };
    // Skips "bytes=" (6 characters); `stoul` then stops at the dash, so "5000-" gives 5000.
    std::size_t from = std::stoul(range.substr(6));
    // 4096 differs from the 5000 the tests ask for, so the Content-Range contradicts the request
    // while the response is still a valid 206.
    if (answer == RangeAnswer::WrongStart)
        from = 4096;
    auto body = FILE_BYTES.substr(from);
    return FakeResponse { .status = 206,
        .headers = { { "Content-Length", std::to_string(body.size()) },
            { "Content-Range", fmt::format("bytes {}-{}/{}", from, FILE_BYTES.size() - 1, FILE_BYTES.size()) } },
        .body = body };
}

class DirectDownload : public ::testing::Test {
protected:
    DirectDownload()
    {
        server.route("/honour", [](const FakeRequest& r) { return ranged(r, RangeAnswer::Honour); });
        server.route("/wrong-start", [](const FakeRequest& r) { return ranged(r, RangeAnswer::WrongStart); });
        server.route("/ignore", [](const FakeRequest& r) { return ranged(r, RangeAnswer::Ignore); });
        // Sent in chunks without a Content-Length, so the client cannot know the total.
        server.route("/unsized", [](const FakeRequest&) {
            return FakeResponse { .chunks = { FILE_BYTES.substr(0, 5000), FILE_BYTES.substr(5000) } };
        });
        // The transfer has no end of its own: it stops by a control value or by the stop token.
        server.route("/endless", [](const FakeRequest&) { return FakeResponse { .endless_piece = std::string(4096, 'x') }; });
    }

    DownloadOutcome run(const std::string& path, bool resume)
    {
        // The channel stays alive for the whole run, but nothing is sent on it, so these transfers
        // are never paused or canceled.
        auto channel = make_control_channel();
        DownloadJob job { "id", "Title", server.url(path), output.string(), std::nullopt, std::nullopt, resume };
        return run_downloader(log.environment(), job, *channel.receiver);
    }

    // One entry per request in order of arrival, with an empty string where no Range header was
    // sent.
    std::vector<std::string> ranges_sent()
    {
        std::vector<std::string> ranges;
        for (const auto& request : server.requests())
            ranges.push_back(request.header("Range"));
        return ranges;
    }

    fakes::FakeHttpServer server;
    // Has to come before `output`, whose initializer uses it.
    testing::TempDir dir;
    fs::path output = dir.path() / "movie.mp4";
    EventLog log;
};

TEST_F(DirectDownload, FreshAndResumedTransfers)
{
    struct Case {
        const char* route;
        std::size_t partial; // bytes already on disk, resumed when above 0
        std::vector<std::string> ranges;
        // The size of the whole file, also when resuming, although the 206 then carries just 10000
        // bytes. Empty when the server gives no size.
        std::optional<std::uint64_t> total;
        // 5001 means the first event already counts the 5000 bytes on disk plus something new; 1
        // is used where the transfer starts from byte 0.
        std::uint64_t first_progress_bytes_at_least;
    };
    const Case cases[] = {
        { "/honour", 0, { "" }, 15000, 1 },
        { "/honour", 5000, { "bytes=5000-" }, 15000, 5001 },
        // A partial answer from another byte is not appended: fetched again whole.
        { "/wrong-start", 5000, { "bytes=5000-", "" }, 15000, 1 },
        // The range ignored: the file starts again from byte 0.
        { "/ignore", 5000, { "bytes=5000-" }, 15000, 1 },
        { "/unsized", 0, { "" }, std::nullopt, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} from {}", c.route, c.partial));
        // The server is shared by the cases, so this marks where the requests of this case begin.
        std::size_t before = server.requests().size();
        // Drops the file of the previous case, which would otherwise be there at the start of a
        // fresh one.
        fs::remove(output);
        if (c.partial)
            write_file(output, FILE_BYTES.substr(0, c.partial));
        log.events.clear();

        auto outcome = run(c.route, c.partial > 0);
        ASSERT_EQ(outcome, DownloadOutcome(OutcomeCompleted {}));
        EXPECT_EQ(read_file(output), FILE_BYTES);
        // Range offsets count the file's bytes: no content coding is offered.
        for (const auto& sent : server.requests())
            EXPECT_EQ(sent.header("Accept-Encoding"), "");
        auto ranges = ranges_sent();
        // Compares just the requests of this case. For "/wrong-start" that is two: the resume
        // attempt, then a plain request without a range.
        EXPECT_EQ(std::vector<std::string>(ranges.begin() + static_cast<std::ptrdiff_t>(before), ranges.end()), c.ranges);
        auto events = log.snapshot();
        ASSERT_FALSE(events.empty());
        EXPECT_GE(events.front().bytes_written, c.first_progress_bytes_at_least);
        EXPECT_EQ(events.back().bytes_written, 15000u);
        for (const auto& event : events) {
            EXPECT_EQ(event.total_bytes, c.total);
            EXPECT_EQ(event.status, DownloadStatus::Downloading);
            EXPECT_EQ(event.file_path, output.string());
            // Without a total no percentage can be worked out, so progress stays at 0 while the
            // byte count still grows.
            if (!c.total) {
                EXPECT_EQ(event.progress, 0.0);
            }
        }
        if (c.total) {
            EXPECT_DOUBLE_EQ(events.back().progress, 100.0);
        }
    }
}

TEST_F(DirectDownload, FailuresNameTheirCause)
{
    struct Case {
        std::string url;
        std::string message_start;
    };
    // 599 has no registered reason phrase, hence the placeholder text. The last URL points to a
    // port where nothing is expected to listen, so it fails on connecting, unlike the stall, which
    // is reported as a network error.
    const Case cases[] = {
        { server.url("/status/404"), "Server returned HTTP status 404 Not Found" },
        { server.url("/status/599"), "Server returned HTTP status 599 <unknown status code>" },
        { server.url("/stall"), "Network error: " },
        { "file:///etc/hostname", "Unsupported URL" },
        { "http://127.0.0.1:1/closed", "HTTP request failed: " },
    };
    for (const auto& c : cases) {
        auto channel = make_control_channel();
        DownloadJob job { "id", "Title", c.url, output.string(), std::nullopt, std::nullopt, false };
        auto outcome = run_downloader(log.environment(), job, *channel.receiver);
        auto* failed = std::get_if<OutcomeFailed>(&outcome);
        ASSERT_NE(failed, nullptr) << c.url;
        // Only the start is compared, as the rest of a network message depends on the system and
        // the library.
        EXPECT_TRUE(failed->message.starts_with(c.message_start)) << failed->message;
    }
}

TEST_F(DirectDownload, PauseKeepsAndCancelRemovesThePartialFile)
{
    for (auto value : { ControlValue::Pause, ControlValue::Cancel }) {
        SCOPED_TRACE(value == ControlValue::Pause ? "pause" : "cancel");
        fs::remove(output);
        ActiveDownloads registry;
        std::vector<DownloadEvent> finals;
        log.events.clear();
        // `EventLog` calls this after releasing its mutex, in the middle of the download's own
        // emit, so the control value arrives while the transfer is surely running. The 20000 bytes
        // make sure there is a partial file to keep or remove.
        log.also = [&](const DownloadEvent& event) {
            if (event.status == DownloadStatus::Downloading && event.bytes_written >= 20000)
                registry.send("id", value);
        };
        auto environment = log.environment();
        // Copied before `emit` is replaced, since the new function calls the old one to keep the
        // log and the `also` hook working.
        auto emit = environment.emit;
        environment.emit = [&](const DownloadEvent& event) {
            emit(event);
            if (event.status != DownloadStatus::Downloading)
                finals.push_back(event);
        };
        DownloadRequest request { "id", "Title", server.url("/endless"), output.string() };
        // Registered before the task starts, under the id that the hook sends to; otherwise `send`
        // would find no entry.
        auto receiver = registry.register_download("id");
        run_download_task(environment, registry, request, std::move(receiver));
        // The hook refers to this round's registry, which is gone after the round, while `log`
        // lives on.
        log.also = {};

        ASSERT_EQ(finals.size(), 1u);
        const auto& last = finals.front();
        EXPECT_EQ(last.speed_bytes, 0u);
        EXPECT_EQ(last.total_bytes, std::nullopt);
        EXPECT_GE(last.bytes_written, 20000u);
        EXPECT_FALSE(registry.contains("id"));
        if (value == ControlValue::Pause) {
            EXPECT_EQ(last.status, DownloadStatus::Paused);
            // The reported count matches the file, so a resume can ask for the range that starts
            // at its size.
            EXPECT_EQ(fs::file_size(output), last.bytes_written);
        } else {
            EXPECT_EQ(last.status, DownloadStatus::Canceled);
            EXPECT_FALSE(fs::exists(output));
        }
    }
}

TEST_F(DirectDownload, ProgramEndStopsWithoutFinalEventAndKeepsTheFile)
{
    ActiveDownloads registry;
    std::stop_source ending;
    std::vector<DownloadEvent> finals;
    auto environment = log.environment();
    environment.stop = ending.get_token();
    // Replaces the log's emit, so progress goes only to this function, which asks for the stop
    // once 20000 bytes are reached.
    environment.emit = [&](const DownloadEvent& event) {
        if (event.status != DownloadStatus::Downloading)
            finals.push_back(event);
        else if (event.bytes_written >= 20000)
            ending.request_stop();
    };
    run_download_task(environment, registry, { "id", "Title", server.url("/endless"), output.string() }, registry.register_download("id"));
    // A stop at program end is neither a pause nor a cancel: no final event is sent and the
    // partial file stays, but the registry entry is still removed.
    EXPECT_TRUE(finals.empty());
    EXPECT_GE(fs::file_size(output), 20000u);
    EXPECT_FALSE(registry.contains("id"));
}

TEST_F(DirectDownload, TaskReportsCompletionAndRefusedUrls)
{
    ActiveDownloads registry;
    std::vector<DownloadEvent> finals;
    auto environment = log.environment();
    environment.emit = [&](const DownloadEvent& event) {
        if (event.status != DownloadStatus::Downloading)
            finals.push_back(event);
    };
    auto nested = dir.path() / "Movies" / "Film.mp4";
    run_download_task(environment, registry, { "a", "Film", server.url("/honour"), nested.string() }, registry.register_download("a"));
    // A URL shaped like a command-line option has to be refused as unsupported, not handed on to a
    // tool.
    run_download_task(environment, registry, { "b", "Bad", "--exec=touch /tmp/x", (dir.path() / "b.mp4").string() },
        registry.register_download("b"));

    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[0].status, DownloadStatus::Completed);
    EXPECT_EQ(finals[0].progress, 100.0);
    // The completion event carries no byte count; completion shows in the status and the progress
    // of 100.
    EXPECT_EQ(finals[0].bytes_written, 0u);
    EXPECT_EQ(finals[0].file_path, nested.string());
    EXPECT_EQ(read_file(nested), FILE_BYTES);
    EXPECT_EQ(finals[1].status, DownloadStatus::Failed);
    EXPECT_EQ(finals[1].error, "Unsupported URL");
}

// Deleting a download also takes the working files named after it, but leaves links, folders and
// unrelated files alone.
TEST(DeleteDownloadFiles, RemovesRegularFilesOnly)
{
    testing::TempDir dir;
    auto base = dir.path() / "Show.mkv";
    for (const char* suffix : { "", ".ytdl", ".temp.ts", ".temp.ts.ytdl", ".temp.ts.en.vtt" })
        write_file(base.string() + suffix, "x");
    write_file(dir.path() / "Show.mkv.temp.hls-subs.mkv", "x");
    write_file(dir.path() / "other.mkv", "keep");
    // Neither the link nor the file it points to may disappear when the link's path is deleted.
    fs::create_symlink(dir.path() / "other.mkv", dir.path() / "Link.mkv");
    fs::create_directory(dir.path() / "Folder.mkv");

    delete_download_files(base.string());
    delete_download_files((dir.path() / "Link.mkv").string());
    delete_download_files((dir.path() / "Folder.mkv").string());
    // A path that does not exist is passed over without an error.
    delete_download_files((dir.path() / "missing.mkv").string());

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> { "Folder.mkv", "Link.mkv", "other.mkv" }));
}

}
}
