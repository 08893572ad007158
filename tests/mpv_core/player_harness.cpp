/*
 * Runs the player's command bindings inside a test and supplies media for them to play.
 * PlayerHarness builds an app handle over a temporary folder and a fake main thread; call invokes
 * a binding by name, and a RecordingPage collects the events sent to it. Tests drain the fake main
 * thread to let events arrive, with m_seen marking how far wait_event has read. MediaClips makes
 * clips with ffmpeg, and MediaServer offers a folder of files with byte ranges.
 */
#include "player_harness.h"

#include "mpv_core/commands.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_windows/mpv_state.h"
#include "shell/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kemra::testing {

void RecordingPage::deliver(std::int64_t, const std::string& json_text)
{
    auto message = Json::parse(json_text);
    events.push_back({ message["event"].get<std::string>(), message["payload"] });
}

PlayerHarness::PlayerHarness()
{
    m_paths = platform::AppPaths::from_environment();
    m_paths.data = m_dir.path() / "data";
    m_paths.logs = m_dir.path() / "data" / "logs";
    m_paths.cache = m_dir.path() / "cache";
    m_paths.runtime = m_dir.path() / "runtime";
    std::filesystem::create_directories(m_paths.data);
    m_app = std::make_unique<shell::AppHandle>(m_paths, m_main_thread, 4);
    m_app->manage(mpv_core::new_mpv_core_state());
    m_app->manage(std::make_shared<mpv_windows::MpvState>());
    m_page = std::make_shared<RecordingPage>();
    // The page listens just for the events named here. Waiting for another name runs into the time
    // limit, so a new event has to join this list before a test can see it.
    for (const char* event : { "mpv-ready", "mpv-status", "timeshift-update", "mpv-file-loaded", "mpv-playback-restart",
             "mpv-seek", "mpv-end-file", "mpv-end-file-error", "mpv-stream-ended", "mpv-http-error", "mpv-error",
             "mpv-terminated" })
        m_app->events().listen(m_page, event, {}, 1);
    for (auto& binding : mpv_core::commands())
        m_handlers.emplace(binding.name, std::move(binding.handler));
}

PlayerHarness::~PlayerHarness()
{
    // Players end before the app handle they emit through.
    (void)call("mpv_kill");
    // Runs what the kill left queued while the page and the app handle still exist; members are
    // destroyed after this body.
    m_main_thread.drain();
}

void PlayerHarness::set_settings(const Json& settings)
{
    auto store = m_app->stores().open(".settings.dat");
    // ASSERT leaves this function alone: the failure is recorded, but the calling test goes on.
    ASSERT_TRUE(store);
    store.value()->set("settings", settings);
}

Result<Json> PlayerHarness::call(const std::string& command, const Json& args)
{
    auto handler = m_handlers.find(command);
    // An unknown name comes back as an error and does not fail the test by itself.
    if (handler == m_handlers.end())
        return Error::format("no binding {}", command);
    shell::Invocation invocation;
    invocation.command = command;
    invocation.args = args;
    invocation.window_label = "main";
    shell::CommandContext context(*m_app, invocation);
    return handler->second(context);
}

std::optional<Json> PlayerHarness::wait_event(
    const std::string& name, const std::function<bool(const Json&)>& match, std::chrono::milliseconds limit)
{
    std::optional<Json> found;
    m_main_thread.drain_until(
        [&] {
            // m_seen lasts between calls, so events that do not match are passed over for good.
            // With A, B, A recorded, waiting for B leaves the mark at 2, and a later wait for A
            // gets the third event, not the first.
            for (; m_seen < m_page->events.size(); ++m_seen) {
                const auto& event = m_page->events[m_seen];
                if (event.name == name && (!match || match(event.payload))) {
                    found = event.payload;
                    // The return skips the loop's own increment; without this one the next wait
                    // would find the same event again.
                    ++m_seen;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

void PlayerHarness::pump(std::chrono::milliseconds duration)
{
    // The condition never holds, so this runs for the whole duration. m_seen stays put, and events
    // that arrive meanwhile can still be waited for.
    m_main_thread.drain_until([] { return false; }, duration);
}

std::vector<Json> PlayerHarness::events(const std::string& name) const
{
    // Reads the whole record since the last clear_events, including what wait_event has passed.
    std::vector<Json> out;
    for (const auto& event : m_page->events) {
        if (event.name == name)
            out.push_back(event.payload);
    }
    return out;
}

void PlayerHarness::clear_events()
{
    // Draining first lets queued events arrive and be removed with the rest. m_seen must return to
    // 0 because it is an index into the emptied vector.
    m_main_thread.drain();
    m_page->events.clear();
    m_seen = 0;
}

namespace {

void run_ffmpeg(const std::string& arguments)
{
    auto command = "ffmpeg -hide_banner -loglevel error -y " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}

const MediaClips& MediaClips::get()
{
    // Function statics, so the clips are made once per process, on first use.
    static TempDir dir("kemra-clips");
    static MediaClips clips = [] {
        MediaClips made { dir.path() };
        auto folder = dir.path().string();
        std::filesystem::create_directories(dir.path() / "hls");
        // 25 frames per second with -g 25 give a keyframe at least once a second, which lets
        // segments be cut at one second. List size 0 keeps all of them in the playlist.
        run_ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 20 -c:v libx264 "
                   "-preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest -f hls -hls_time 1 -hls_list_size 0 "
                   "-hls_segment_filename '"
            + folder + "/hls/seg%03d.ts' '" + folder + "/hls/index.m3u8'");
        // Without the explicit maps ffmpeg would pick a single audio stream.
        run_ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -f lavfi -i "
                   "sine=frequency=880 -t 20 -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -g 25 "
                   "-pix_fmt yuv420p -c:a aac -metadata:s:a:0 language=eng -metadata:s:a:1 language=deu '"
            + folder + "/two_audio.mkv'");
        run_ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 1.5 -c:v libx264 "
                   "-preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest '"
            + folder + "/short.ts'");
        write_text(dir.path() / "sub.srt", "1\n00:00:00,000 --> 00:00:05,000\nHello\n\n");
        return made;
    }();
    return clips;
}

namespace {

std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string content_type(const std::filesystem::path& path)
{
    auto extension = path.extension().string();
    if (extension == ".m3u8")
        return "application/vnd.apple.mpegurl";
    if (extension == ".ts")
        return "video/mp2t";
    if (extension == ".mkv")
        return "video/x-matroska";
    return "application/octet-stream";
}

}

MediaServer::MediaServer(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        auto route = "/" + std::filesystem::relative(entry.path(), folder).generic_string();
        // Files are read once, here. The handler shares the bytes through the pointer, so copying
        // it does not copy the clip.
        auto body = std::make_shared<std::string>(read_bytes(entry.path()));
        auto type = content_type(entry.path());
        m_server.route(route, [body, type](const fakes::FakeRequest& request) {
            fakes::FakeResponse response { 200, { { "Content-Type", type }, { "Accept-Ranges", "bytes" } }, *body };
            auto range = request.header("Range");
            std::size_t start = 0, end = 0;
            // For 1000 bytes, "bytes=100-199" gives status 206 with 100 bytes, and "bytes=100-"
            // runs to byte 999. A start at or beyond the end keeps the full 200 answer.
            if (range.starts_with("bytes=") && std::sscanf(range.c_str(), "bytes=%zu-", &start) == 1
                && start < body->size()) {
                end = body->size() - 1;
                if (auto dash = range.find('-'); dash + 1 < range.size())
                    end = std::min(end, static_cast<std::size_t>(std::stoull(range.substr(dash + 1))));
                response.status = 206;
                response.headers.push_back(
                    { "Content-Range", fmt::format("bytes {}-{}/{}", start, end, body->size()) });
                // Both ends of the range are inclusive, hence the + 1.
                response.body = body->substr(start, end - start + 1);
            }
            return response;
        });
    }
}

}
