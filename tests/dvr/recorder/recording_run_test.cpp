/*
 * Runs whole recordings with real FFmpeg processes against a local media server, and checks the
 * file, the database row, the schedule and the events each one leaves. Runs that are meant to end
 * by themselves go through run_recording on the test's thread. Those that need a stop, a kill or a
 * changed setting midway use start_run with a promise, wait for the first bytes, act, and then
 * wait for the result. Routes that answer by request number let a stream fail, drop or recover at
 * a known point, so the number of requests shows how often FFmpeg was started.
 */
#include "core/random_hex.h"
#include "dvr/recorder/recorder_fixture.h"
#include "proxy/proxy_config.h"
#include "support/captured_log.h"
#include "support/command_lines.h"

#include <gmock/gmock.h>

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>

namespace kemra::dvr::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

std::vector<std::string> event_types(const std::vector<Json>& events)
{
    std::vector<std::string> types;
    for (const auto& event : events)
        types.push_back(event["event_type"]);
    return types;
}

// The process ids of this process's children running `name`.
std::vector<pid_t> children_named(const std::string& name)
{
    std::vector<pid_t> found;
    auto own = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state, ppid;
        // The first four fields of a process's stat file are its id, its name in brackets, its
        // state and its parent's id. Entries that are not processes fail to open or parse and are
        // skipped. Reading stops at blanks, so `name` must not contain any. Only direct children
        // match.
        if (stat >> pid >> comm >> state >> ppid && ppid == own && comm == "(" + name + ")")
            found.push_back(std::stoi(pid));
    }
    return found;
}

// The server keeps its files inside the database's temporary folder. Members of this struct are
// destroyed before those of RecorderFixture, so the server goes before the folder does.
struct RecordingRun : RecorderFixture {
    std::unique_ptr<fakes::FakeMediaServer> media;

    void SetUp() override
    {
        media = std::make_unique<fakes::FakeMediaServer>(
            fakes::FakeMediaServer::Options { .folder = database.dir.path() / "media", .seconds = 20 });
        // A fatal failure in SetUp keeps the test body from running, so a missing FFmpeg shows up
        // here and not as a puzzling recording error.
        ASSERT_GT(media->ts_bytes(), 0U) << "ffmpeg could not make the test stream";
        // Short recordings: FFmpeg would otherwise study five seconds of input
        // before it writes anything. Also shows the user's options reach it.
        database.exec("INSERT INTO dvr_settings (key, value) VALUES ('extra_input_args', '-analyzeduration 500000 -probesize 65536')");
    }

    // Compares the path without its query, so requests for the same stream with different
    // parameters are counted together.
    int requests_for(const std::string& path) const
    {
        auto all = media->requests();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const auto& request) { return request.path == path; }));
    }

    // A route whose n-th request (from 0) `answer` serves.
    void route(const std::string& path, std::function<fakes::FakeResponse(int)> answer)
    {
        // The handler outlives this call, so it shares ownership of the counter. The counter is
        // atomic so that requests arriving together still get different numbers.
        auto count = std::make_shared<std::atomic<int>>(0);
        media->server().route(path, [count, answer = std::move(answer)](const fakes::FakeRequest&) { return answer((*count)++); });
    }

    fakes::FakeResponse stream_for(int tenths) const
    {
        auto response = media->paced("video/mp2t");
        // Keeps the first `tenths` chunks, which the tests count as a tenth of a second each:
        // stream_for(20) drops after about two seconds. The minimum matters because resize would
        // otherwise add empty chunks to a shorter stream.
        response.chunks.resize(std::min<std::size_t>(response.chunks.size(), static_cast<std::size_t>(tenths)));
        return response;
    }

    std::vector<std::string> files_in(const std::filesystem::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.path().filename().string().starts_with(".")) // the pictures' folder
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // FFmpeg stops on its own here: a dropped stream is the run's to restart.
    void without_ffmpeg_reconnects() const
    {
        database.exec("INSERT INTO dvr_settings (key, value) VALUES ('reconnect_strategy', 'off')");
    }
};

TEST_F(RecordingRun, AStreamAnswering404AWhileIsRecordedOnceItRecovers)
{
    route("/recovering.ts", [&](int n) {
        // Requests 0 to 3 are refused and request 4 gets the stream, which makes the five requests
        // expected below.
        return n < 4 ? fakes::FakeResponse { .status = 404, .body = "not yet" } : media->paced("video/mp2t");
    });
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    auto recorder = manager();
    // No new FFmpeg starts in a run's last 10 s: 16 s leaves room for four
    // failed starts on a busy machine.
    constexpr int span = 16;
    auto due = schedule(media->url("/recovering.ts"), span);
    auto result = recorder->run_recording(due);
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.message;
    EXPECT_EQ(requests_for("/recovering.ts"), 5);
    EXPECT_THAT(log.text(), HasSubstr("starting it again"));
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Completed);
    EXPECT_EQ(row.stop_reason, "completed");
    EXPECT_EQ(row.error_message, std::nullopt);
    ASSERT_TRUE(row.covered_sec);
    // The refused starts use up part of the span, so the lower bound is loose. The upper one is
    // firm: a recording cannot cover more than its span.
    EXPECT_GE(*row.covered_sec, 2);
    EXPECT_LE(*row.covered_sec, span);
    EXPECT_TRUE(ffprobe_reads(row.file_path));
    // The failed starts must leave no files of their own beside the recording.
    EXPECT_EQ(files_in(storage), (std::vector<std::string> { row.filename }));
    EXPECT_EQ(schedule_status(due.id), ScheduleStatus::Completed);
}

TEST_F(RecordingRun, ADroppedStreamIsStartedAgainAndItsPartsAreJoinedIntoTheRecording)
{
    without_ffmpeg_reconnects();
    // A folder whose name needs quoting in the join's list.
    auto folder = database.dir.path() / "it's recorded";
    // SQL writes an apostrophe inside a string as two, so "it's recorded" goes in as 'it''s
    // recorded'.
    database.exec(fmt::format("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '{}')",
        std::regex_replace(folder.string(), std::regex("'"), "''")));
    // Only the first request is cut short. The second gets the full stream and lasts until the end
    // time, so exactly two requests are expected.
    route("/dropping.ts", [&](int n) { return n == 0 ? stream_for(20) : media->paced("video/mp2t"); });
    auto recorder = manager();
    // Long enough that the drop leaves more than the tolerance to record.
    auto due = schedule(media->url("/dropping.ts"), 16);
    auto result = recorder->run_recording(due);
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.message;
    EXPECT_EQ(requests_for("/dropping.ts"), 2);
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Completed);
    EXPECT_EQ(std::filesystem::path(row.file_path).parent_path(), folder);
    // One file, holding both parts: more than the two seconds of the first.
    EXPECT_EQ(files_in(folder), (std::vector<std::string> { row.filename }));
    // Measured from the file itself and then compared with the row, so the database cannot claim
    // seconds that the joined file lacks.
    auto held = probe_duration(row.file_path);
    EXPECT_GT(held, 4.0);
    ASSERT_TRUE(row.covered_sec);
    EXPECT_NEAR(held, static_cast<double>(*row.covered_sec), 2.0);
    EXPECT_EQ(row.size_bytes, static_cast<std::int64_t>(std::filesystem::file_size(row.file_path)));
}

TEST_F(RecordingRun, AStreamThatNeverComesBackEndsPartialWithTheSecondsItHolds)
{
    without_ffmpeg_reconnects();
    // About three seconds of data, then a 404 for every further start. That is why covered_sec is
    // expected between 1 and 4.
    route("/dying.ts", [&](int n) { return n == 0 ? stream_for(30) : fakes::FakeResponse { .status = 404, .body = "gone" }; });
    auto recorder = manager();
    auto due = schedule(media->url("/dying.ts"), 40);
    auto result = recorder->run_recording(due);
    ASSERT_EQ(result.outcome, RunOutcome::Failed);
    // The first FFmpeg and ten more.
    EXPECT_EQ(requests_for("/dying.ts"), 11);
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Partial);
    EXPECT_EQ(row.stop_reason, "ffmpeg_error");
    ASSERT_TRUE(row.covered_sec);
    EXPECT_GE(*row.covered_sec, 1);
    EXPECT_LE(*row.covered_sec, 4);
    // For three seconds held this accepts "Recording covers 3 of 40 seconds (FFmpeg exited with
    // code 8: ...404...)". The number has to be the row's own covered_sec, and the error of the
    // last FFmpeg stays readable in the brackets.
    EXPECT_THAT(row.error_message.value_or(""),
        MatchesRegex(fmt::format("Recording covers {} of (39|40) seconds \\(FFmpeg exited with code [0-9]+: .*404.*\\)", *row.covered_sec)));
    EXPECT_EQ(result.message, row.error_message);
    EXPECT_TRUE(ffprobe_reads(row.file_path));
    EXPECT_EQ(files_in(storage), (std::vector<std::string> { row.filename }));
}

TEST_F(RecordingRun, TheRecordingsFolderFoundAtTheStartIsTheOneItKeeps)
{
    auto folder = database.dir.path() / "first";
    database.exec(fmt::format("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '{}')", folder.string()));
    auto recorder = manager();
    // Two minutes is far longer than the test should take: the run is ended below by moving its
    // end time.
    auto due = schedule(media->url("/live.ts"), 120);
    std::promise<RunResult> finished;
    recorder->start_run(due, [&](const RunResult& result) { finished.set_value(result); });
    ASSERT_TRUE(wait_for_bytes(*recorder));
    // The setting now names a folder that cannot be made.
    std::ofstream(database.dir.path() / "plain-file") << "x";
    // A plain file stands where the parent folder would have to be, so creating "rec" below it
    // must fail. If the run looked the setting up again at its end, it would run into that.
    database.exec(fmt::format("UPDATE dvr_settings SET value = '{}' WHERE key = 'storage_path'",
        (database.dir.path() / "plain-file" / "rec").string()));
    // Moving the end to the present lets the run finish as completed, where stop_recording would
    // make it cancelled.
    database.exec(fmt::format("UPDATE dvr_schedules SET scheduled_end = {} WHERE id = {}", database.db->now(), due.id));

    auto result = finished.get_future().get();
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.message;
    EXPECT_EQ(only_recording().status, RecordingStatus::Completed);
    EXPECT_EQ(std::filesystem::path(only_recording().file_path).parent_path(), folder);
    EXPECT_EQ(schedule_status(due.id), ScheduleStatus::Completed);
}

TEST_F(RecordingRun, EndTimeCompletesIntoTheRecordingsFolderWithTheSourcesAgent)
{
    // The id equals the source_id that schedule() stores, which ties the run to this source and
    // its user agent.
    shell->store["sources"] = Json::array({ { { "id", "3f1c0d2e-uuid" }, { "type", "xtream" }, { "user_agent", "KemraTest/1.0" } } });
    auto recorder = manager();
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    auto due = schedule(media->url("/agent.ts"), 120, 60);
    std::promise<RunResult> finished;
    recorder->start_run(due, [&](const RunResult& result) { finished.set_value(result); });
    ASSERT_TRUE(wait_for_bytes(*recorder));
    // Once data flows the programme is moved to end now: the end-time loop
    // picks that up and stops FFmpeg (its own limit lies two minutes later).
    database.exec(fmt::format("UPDATE dvr_schedules SET scheduled_end = {} WHERE id = {}", database.db->now(), due.id));

    auto result = finished.get_future().get();
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.message;
    EXPECT_THAT(log.text(), HasSubstr("scheduled end time updated dynamically"));
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Completed);
    EXPECT_EQ(row.stop_reason, "completed");
    EXPECT_EQ(row.error_message, std::nullopt);
    EXPECT_EQ(row.stream_type, "direct");
    EXPECT_EQ(row.reconnect_strategy, "auto");
    EXPECT_EQ(std::filesystem::path(row.file_path).parent_path(), storage);
    // The start time, the channel and the title are joined by underscores. The colon in "Evening:
    // News" is replaced as well, which gives "Evening_ News".
    EXPECT_THAT(row.filename, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}-[0-9]{2}-[0-9]{2}_Test One_Evening_ News\\.ts"));
    EXPECT_GT(row.size_bytes.value_or(0), 0);
    // The row's size has to be that of the finished file, not the last progress figure FFmpeg
    // printed.
    EXPECT_EQ(row.size_bytes, static_cast<std::int64_t>(std::filesystem::file_size(row.file_path)));
    EXPECT_TRUE(ffprobe_reads(row.file_path));
    EXPECT_EQ(schedule_status(due.id), ScheduleStatus::Completed);
    EXPECT_EQ(event_types(shell->wait_for_dvr_events(2)), (std::vector<std::string> { "started", "completed" }));
    EXPECT_TRUE(recorder->list_active_recordings().empty());
}

TEST_F(RecordingRun, AUserStopLeavesAPartialRowAndCancelsTheSchedule)
{
    auto recorder = manager();
    auto due = schedule(media->url("/live.ts"), 0); // until stopped
    std::promise<RunResult> finished;
    recorder->start_run(due, [&](const RunResult& result) { finished.set_value(result); });
    ASSERT_TRUE(wait_for_bytes(*recorder));
    auto active = recorder->list_active_recordings();
    ASSERT_EQ(active.size(), 1U);
    EXPECT_EQ(active[0].schedule_id, due.id);
    // An open end is stored as 0 and the duration is end minus start, so it comes out negative: a
    // start of 1000 gives -1000.
    EXPECT_EQ(active[0].scheduled_duration, -due.scheduled_start);

    recorder->stop_recording(due.id);
    auto result = finished.get_future().get();
    EXPECT_EQ(result.outcome, RunOutcome::Cancelled);
    EXPECT_EQ(result.message, "Recording cancelled by user");
    auto row = only_recording();
    // One stop shows up in three ways: the row is partial because data was written, the schedule
    // is cancelled, and the event sent is "failed" with no recording id.
    EXPECT_EQ(row.status, RecordingStatus::Partial);
    EXPECT_EQ(row.stop_reason, "stopped_by_user");
    EXPECT_EQ(row.error_message, "Recording cancelled by user");
    EXPECT_EQ(schedule_status(due.id), ScheduleStatus::Canceled);
    auto events = shell->wait_for_dvr_events(2);
    ASSERT_EQ(event_types(events), (std::vector<std::string> { "started", "failed" }));
    EXPECT_EQ(events[1]["message"], "Recording cancelled by user");
    EXPECT_TRUE(events[1]["recording_id"].is_null());
}

TEST_F(RecordingRun, AnOpenEndedStreamThatEndsCompletesAsStreamEndedWithoutARestart)
{
    auto recorder = manager();
    auto due = schedule(media->url("/ended.m3u8"), 0);
    // Without an end time there is no missing rest to fetch, so the end of the stream completes
    // the run. The single request below shows that no second FFmpeg was started.
    auto result = recorder->run_recording(due);
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.message;
    auto row = only_recording();
    EXPECT_EQ(row.stop_reason, "stream_ended");
    EXPECT_EQ(row.stream_type, "hls");
    EXPECT_TRUE(ffprobe_reads(row.file_path));
    EXPECT_EQ(requests_for("/ended.m3u8"), 1);
}

TEST_F(RecordingRun, ALivePlaylistAndAMislabelledStreamAreRecordedAsWhatTheyAre)
{
    struct Case {
        std::string path, stream_type;
    };
    // A live playlist found by its header, and a transport stream labelled as text.
    const std::vector<Case> cases { { "/rolling.m3u8?x=1", "hls" }, { "/typed-text", "direct" } };
    auto recorder = manager();
    for (const auto& c : cases) {
        // Both schedules are open-ended, so each run lasts until record_until_data stops it, and
        // Cancelled is the expected outcome.
        auto result = record_until_data(*recorder, schedule(media->url(c.path), 0));
        ASSERT_EQ(result.outcome, RunOutcome::Cancelled) << c.path << ": " << result.message;
        // The newest row, so it belongs to this round even though earlier rounds left theirs in
        // the table.
        auto row = only_recording();
        EXPECT_EQ(row.status, RecordingStatus::Partial) << c.path;
        EXPECT_EQ(row.stream_type, c.stream_type) << c.path;
        EXPECT_TRUE(ffprobe_reads(row.file_path)) << c.path;
    }
}

TEST_F(RecordingRun, TheStreamAddressStaysOffFfmpegsCommandLine)
{
    // Of this run alone, so no other program's command line can hold it.
    auto password = "pw-" + random_hex(8).value();
    auto relay = proxy::StreamRelay::start({ .proxy = std::make_shared<proxy::ProxyConfig>() });
    ASSERT_TRUE(relay) << relay.error().message;
    // Set before the manager is created and before any run starts. The relay's loopback address is
    // what FFmpeg's command line should show in place of the stream's.
    shell->relay = std::shared_ptr<proxy::StreamRelay>(relay.release_value());
    auto loopback = fmt::format("127.0.0.1:{}/", shell->relay->port());
    auto recorder = manager();
    struct Case {
        std::string path, stream_type;
    };
    // A playlist whose segments lie at the host's root, and a transport stream.
    for (const auto& c : { Case { "/rolling.m3u8", "hls" }, Case { "/live.ts", "direct" } }) {
        auto url = media->url(c.path + "?password=" + password);
        url.replace(0, std::string_view("http://").size(), "http://user:" + password + "@");
        std::promise<RunResult> finished;
        auto due = schedule(url, 0);
        recorder->start_run(due, [&](const RunResult& result) { finished.set_value(result); });
        std::vector<std::string> leaks;
        bool seen = false;
        // Collects lines that hold the password and notes whether the relay's address was seen at
        // all. Without that note an empty list of leaks could just mean that no FFmpeg was caught
        // running. The line is moved away last, after both searches.
        auto scan = [&] {
            for (auto& line : kemra::testing::all_command_lines()) {
                seen = seen || line.find(loopback) != std::string::npos;
                if (line.find(password) != std::string::npos)
                    leaks.push_back(std::move(line));
            }
        };
        // From the start until FFmpeg has written something, and once more
        // then: it runs until it is stopped.
        for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
            scan();
            auto active = recorder->list_active_recordings();
            if (!active.empty() && active.front().progress_bytes > 0)
                break;
        }
        scan();
        recorder->stop_recording(due.id);
        auto result = finished.get_future().get();
        EXPECT_EQ(result.outcome, RunOutcome::Cancelled) << c.path << ": " << result.message;
        auto row = only_recording();
        EXPECT_EQ(row.stream_type, c.stream_type) << c.path;
        EXPECT_TRUE(ffprobe_reads(row.file_path)) << c.path;
        EXPECT_TRUE(seen) << c.path << ": no FFmpeg was seen running";
        EXPECT_EQ(leaks, std::vector<std::string> {}) << c.path;
    }
}

TEST_F(RecordingRun, AFreshAddressForAStartAgainStaysOffTheCommandLineToo)
{
    without_ffmpeg_reconnects();
    auto password = "pw-" + random_hex(8).value();
    auto relay = proxy::StreamRelay::start({ .proxy = std::make_shared<proxy::ProxyConfig>() });
    ASSERT_TRUE(relay) << relay.error().message;
    shell->relay = std::shared_ptr<proxy::StreamRelay>(relay.release_value());
    auto first = "/dropping.ts?password=" + password;
    auto fresh = "/dropping.ts?part=2&password=" + password;
    std::int64_t schedule_id = 0;
    // The first answer drops after two seconds; by then the schedule holds a fresh address.
    route("/dropping.ts", [&](int n) {
        // Later requests get the stream. The first one changes the schedule before it answers, so
        // the new address is stored by the time the drop is noticed.
        if (n > 0)
            return media->paced("video/mp2t");
        database.exec(fmt::format("UPDATE dvr_schedules SET stream_url = '{}' WHERE id = {}", media->url(fresh), schedule_id));
        return stream_for(20);
    });
    auto recorder = manager();
    auto due = schedule(media->url(first), 16);
    // The route's handler holds this variable by reference, and no request can come before the run
    // starts on the next line, so the id is in place when the handler reads it.
    schedule_id = due.id;
    auto run = std::async(std::launch::async, [&] { return recorder->run_recording(due); });
    std::vector<std::string> leaks;
    // The short wait also paces the scans, which go on through the first FFmpeg, the restart and
    // the join.
    while (run.wait_for(1ms) != std::future_status::ready) {
        for (auto& line : kemra::testing::all_command_lines()) {
            if (line.find(password) != std::string::npos)
                leaks.push_back(std::move(line));
        }
    }
    auto result = run.get();
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.message;
    std::vector<std::string> asked;
    for (const auto& request : media->requests()) {
        if (request.path == "/dropping.ts")
            asked.push_back(request.target);
    }
    // Both requests have the same path, so the full targets are compared: the restart must ask for
    // the fresh address and not repeat the first one.
    EXPECT_EQ(asked, (std::vector<std::string> { first, fresh }));
    EXPECT_EQ(leaks, std::vector<std::string> {});
}

TEST_F(RecordingRun, FFmpegKilledBySignalLeavesAPartialRowThatPlays)
{
    auto recorder = manager();
    auto due = schedule(media->url("/live.ts"), 0); // no end: not started again
    std::promise<RunResult> finished;
    recorder->start_run(due, [&](const RunResult& result) { finished.set_value(result); });
    ASSERT_TRUE(wait_for_bytes(*recorder));
    auto ffmpegs = children_named("ffmpeg");
    // Exactly one child is required, so the signal is sure to hit the FFmpeg that records.
    ASSERT_EQ(ffmpegs.size(), 1U);
    ::kill(ffmpegs[0], SIGKILL);

    auto result = finished.get_future().get();
    EXPECT_EQ(result.outcome, RunOutcome::Failed);
    // 9 is SIGKILL, which a process cannot catch, so FFmpeg had no chance to finish its file.
    EXPECT_THAT(result.message, ::testing::StartsWith("FFmpeg exited with signal 9: "));
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Partial);
    EXPECT_EQ(row.stop_reason, "ffmpeg_error");
    // A transport stream needs no index or trailer at its end, so the file can be read although it
    // was cut off.
    EXPECT_TRUE(ffprobe_reads(row.file_path));
}

TEST_F(RecordingRun, AStalkerChannelWaitsForThePagesUrl)
{
    database.exec("INSERT INTO channels (stream_id, source_id, name, direct_url) VALUES "
                  "('3f1c0d2e-uuid_42', '3f1c0d2e-uuid', 'Portal One', 'stalker_ch_42')");
    auto live = media->url("/live.ts");
    // Plays the page's part. The request for an address names a channel and a source but has no
    // event_type, which tells it apart from the recording events. The answer is written into the
    // schedule, where the run finds it. Set before the run starts, or the request would go
    // unanswered.
    shell->on_emit = [&](const Json& payload) {
        if (payload.contains("channel_id") && payload.contains("source_id") && !payload.contains("event_type"))
            (void)update_stream_url(*database.db, payload["schedule_id"].get<std::int64_t>(), live);
    };
    auto recorder = manager();
    auto due = schedule(std::nullopt, 0);
    auto result = record_until_data(*recorder, due);
    ASSERT_EQ(result.outcome, RunOutcome::Cancelled) << result.message;
    auto events = shell->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].first, "dvr:resolve_url_now");
    EXPECT_EQ(events[0].second, (Json { { "channel_id", "3f1c0d2e-uuid_42" }, { "schedule_id", due.id }, { "source_id", "3f1c0d2e-uuid" } }));
    // The channel's display name comes from the library.
    EXPECT_EQ(only_recording().channel_name, "Portal One");
}

TEST_F(RecordingRun, ACancelWhileTheAddressIsResolvedStartsNoFfmpeg)
{
    database.exec("INSERT INTO channels (stream_id, source_id, name, direct_url) VALUES "
                  "('3f1c0d2e-uuid_42', '3f1c0d2e-uuid', 'Portal One', 'stalker_ch_42')");
    auto live = media->url("/live.ts");
    // The user cancels before the page's answer arrives: no handle exists yet
    // to stop, only the schedule says so.
    shell->on_emit = [&](const Json& payload) {
        if (payload.contains("channel_id") && payload.contains("source_id") && !payload.contains("event_type")) {
            // The order matters: the cancel is stored before the address, so once the run can see
            // an address the schedule is already cancelled. Swapped, the run could start FFmpeg in
            // between.
            auto id = payload["schedule_id"].get<std::int64_t>();
            (void)update_schedule_status(*database.db, id, ScheduleStatus::Canceled);
            (void)update_stream_url(*database.db, id, live);
        }
    };
    auto recorder = manager();
    auto due = schedule(std::nullopt, 0);
    auto result = recorder->run_recording(due, std::stop_token {});
    EXPECT_EQ(result.outcome, RunOutcome::Cancelled) << result.message;
    EXPECT_EQ(result.message, "Recording cancelled by user");
    // The row exists but nothing was written, so it is Failed and not Partial as after a stop with
    // data.
    EXPECT_EQ(only_recording().status, RecordingStatus::Failed);
    EXPECT_EQ(get_schedule(*database.db, due.id).value()->status, ScheduleStatus::Canceled);
    EXPECT_TRUE(children_named("ffmpeg").empty());
    EXPECT_TRUE(recorder->list_active_recordings().empty());
}

TEST_F(RecordingRun, AnUnansweredStalkerChannelOrAFileUrlFailsBeforeARowExists)
{
    database.exec("INSERT INTO channels (stream_id, source_id, name, direct_url) VALUES "
                  "('3f1c0d2e-uuid_42', '3f1c0d2e-uuid', 'Portal One', 'stalker_ch_42')");
    auto recorder = manager();
    // No on_emit is set, so the address never arrives. After the short poll limit the run is left
    // with the channel's own stalker_ch_42, which is refused as a stream URL.
    auto result = recorder->run_recording(schedule(std::nullopt, 2));
    EXPECT_EQ(result.outcome, RunOutcome::Failed);
    EXPECT_EQ(result.message, "Unsupported stream URL: stalker_ch_42");

    database.exec("DELETE FROM channels");
    result = recorder->run_recording(schedule("file:///etc/passwd", 2));
    // The message keeps the scheme and hides the rest, so the path does not reach the user's view
    // or the log.
    EXPECT_EQ(result.message, "Unsupported stream URL: file://\u2026");
    // Both runs were refused before a row was added, and so no event was sent either. The zero
    // wait only looks at what has already arrived.
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM dvr_recordings"), 0);
    EXPECT_TRUE(shell->wait_for_dvr_events(0, 0s).empty());
}

}
}
