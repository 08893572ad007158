/*
 * Generates a short test video with ffmpeg, loads it into memory and serves it through the fake
 * HTTP server as a paced transport stream, as HLS playlists with segments, and as refusing or
 * silent addresses. The constructor does all the preparation in order: the source file, then its
 * segments, then the routes whose handlers read both. After that the media bytes stay unchanged,
 * and each request builds its response from them.
 */
#include "fakes/fake_media_server.h"

#include <fmt/format.h>

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace kemra::fakes {

namespace {

std::string read_all(const std::filesystem::path& path)
{
    // Binary mode keeps the media bytes exact. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Used both for cutting the segments and for the durations the playlists announce, so the two
// change together.
constexpr int SEGMENT_SECONDS = 1;

}

// Runs ffmpeg, found through PATH, and blocks until it exits, so its output files can be read as
// soon as this returns. The result is true only for a normal exit with status 0.
bool FakeMediaServer::run_ffmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers refer into the strings of argv, so argv must not be changed once they are
    // collected. The closing null pointer ends the argument list for the new process.
    std::vector<char*> pointers;
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, pointers.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FakeMediaServer::FakeMediaServer(Options options)
    : m_options(std::move(options))
    , m_started(std::chrono::steady_clock::now())
{
    auto folder = m_options.folder;
    std::filesystem::create_directories(folder / "seg");
    m_ts = folder / "source.ts";
    auto seconds = std::to_string(m_options.seconds);
    auto rate = fmt::format("{}k", m_options.video_kbit);
    // Both generated inputs run without end; the -t after them limits the output to the wanted
    // number of seconds.
    run_ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i", "sine=frequency=440", "-t",
        seconds, "-c:v", "mpeg2video", "-b:v", rate, "-c:a", "mp2", "-f", "mpegts", "-y", m_ts.string() });
    m_ts_bytes = read_all(m_ts);
    // Splits the source without encoding it again. A list size of 0 keeps every segment in
    // ffmpeg's own playlist, which is not served; the routes below write their own.
    run_ffmpeg({ "-i", m_ts.string(), "-c", "copy", "-f", "hls", "-hls_time", std::to_string(SEGMENT_SECONDS),
        "-hls_list_size", "0", "-hls_segment_filename", (folder / "seg" / "%d.ts").string(), "-y",
        (folder / "seg" / "all.m3u8").string() });
    // Segments are numbered from 0 and reading stops at the first gap, so an index in m_segments
    // equals the number in the file name and in the /seg/ address.
    for (int i = 0; std::filesystem::exists(folder / "seg" / fmt::format("{}.ts", i)); ++i)
        m_segments.push_back(read_all(folder / "seg" / fmt::format("{}.ts", i)));

    m_server.route("/live.ts", [this](const FakeRequest&) { return paced("video/mp2t"); });
    // This route and the next send the same video bytes as /live.ts under a Content-Type that does
    // not fit them.
    m_server.route("/typed-mpegurl.ts", [this](const FakeRequest&) { return paced("application/x-mpegurl"); });
    m_server.route("/typed-text", [this](const FakeRequest&) { return paced("text/plain"); });
    m_server.route("/agent.ts", [this](const FakeRequest& request) {
        if (request.header("User-Agent") != m_options.expected_agent)
            return FakeResponse { .status = 403, .body = "forbidden" };
        return paced("video/mp2t");
    });
    m_server.route("/silent", [](const FakeRequest&) { return FakeResponse { .stall_before_head = true }; });
    m_server.route("/missing-typed", [](const FakeRequest&) {
        return FakeResponse { .status = 404, .headers = { { "Content-Type", "application/x-mpegurl" } }, .body = "gone" };
    });
    m_server.route("/ended.m3u8", [this](const FakeRequest&) {
        std::string playlist = fmt::format("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:{}\n#EXT-X-MEDIA-SEQUENCE:0\n", SEGMENT_SECONDS);
        for (std::size_t i = 0; i < m_segments.size(); ++i)
            playlist += fmt::format("#EXTINF:{}.0,\n/seg/{}.ts\n", SEGMENT_SECONDS, i);
        // The end marker tells a player that the list is complete and need not be fetched again;
        // /rolling.m3u8 leaves it out.
        playlist += "#EXT-X-ENDLIST\n";
        return FakeResponse { .headers = { { "Content-Type", "application/vnd.apple.mpegurl" } }, .body = playlist };
    });
    m_server.route("/rolling.m3u8", [this](const FakeRequest&) {
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started).count();
        // The window of three segments moves on with the time since construction began, which
        // includes the ffmpeg runs, so the first playlist fetched need not start at 0.
        auto first = static_cast<std::size_t>(elapsed / SEGMENT_SECONDS);
        std::string playlist = fmt::format(
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:{}\n#EXT-X-MEDIA-SEQUENCE:{}\n", SEGMENT_SECONDS, first);
        for (std::size_t i = first; i < first + 3 && !m_segments.empty(); ++i)
            playlist += fmt::format("#EXTINF:{}.0,\n/seg/{}.ts\n", SEGMENT_SECONDS, i % m_segments.size());
        return FakeResponse { .headers = { { "Content-Type", "application/vnd.apple.mpegurl" } }, .body = playlist };
    });
    m_server.route("/subs/master.m3u8", [](const FakeRequest&) {
        // The SUBTITLES value of the stream must match the GROUP-ID above it, or the player cannot
        // connect the two. The video itself is the finished playlist from /ended.m3u8.
        std::string playlist = "#EXTM3U\n"
                               "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,"
                               "AUTOSELECT=YES,URI=\"/subs/en.m3u8\"\n"
                               "#EXT-X-STREAM-INF:BANDWIDTH=400000,SUBTITLES=\"subs\"\n"
                               "/ended.m3u8\n";
        return FakeResponse { .headers = { { "Content-Type", "application/vnd.apple.mpegurl" } }, .body = playlist };
    });
    m_server.route("/subs/en.m3u8", [this](const FakeRequest&) {
        // One entry spans the whole video, so a single subtitle file serves for its full length.
        std::string playlist = fmt::format("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:{0}\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                           "#EXTINF:{0}.0,\n/subs/en.vtt\n#EXT-X-ENDLIST\n",
            m_options.seconds);
        return FakeResponse { .headers = { { "Content-Type", "application/vnd.apple.mpegurl" } }, .body = playlist };
    });
    m_server.route("/subs/en.vtt", [](const FakeRequest&) {
        return FakeResponse { .headers = { { "Content-Type", "text/vtt" } },
            .body = "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\nHello from the fake server\n\n" };
    });
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        // The index is captured by value because the handler runs long after the loop has ended.
        m_server.route(fmt::format("/seg/{}.ts", i), [this, i](const FakeRequest&) {
            return FakeResponse { .headers = { { "Content-Type", "video/mp2t" } }, .body = m_segments[i] };
        });
    }
}

FakeResponse FakeMediaServer::paced(std::string content_type) const
{
    // Ten pieces a second, so the stream lasts about as long as it plays.
    FakeResponse response;
    response.headers = { { "Content-Type", std::move(content_type) } };
    auto pieces = static_cast<std::size_t>(std::max(1, m_options.seconds * 10));
    // Adding 1 after the division keeps the count from exceeding `pieces`. For 5 seconds and
    // 100000 bytes, 50 pieces are wanted and the size is 2001, giving 49 full pieces and a last
    // one of 1951, with 49 pauses or about 4.9 seconds.
    auto size = std::max<std::size_t>(1, m_ts_bytes.size() / pieces + 1);
    for (std::size_t at = 0; at < m_ts_bytes.size(); at += size)
        response.chunks.push_back(m_ts_bytes.substr(at, size));
    response.chunk_delay = std::chrono::milliseconds(100);
    return response;
}

}
