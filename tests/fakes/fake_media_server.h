#pragma once

#include "fakes/fake_http_server.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace kemra::fakes {

// Short media made for the run by FFmpeg's lavfi test sources, served over
// loopback. Routes:
//   /live.ts            the transport stream paced over its duration (video/mp2t)
//   /typed-mpegurl.ts   the same labelled application/x-mpegurl
//   /typed-text         the same labelled text/plain, with no hint in its name
//   /agent.ts           the same, 403 unless the User-Agent is `expected_agent`
//   /ended.m3u8         every segment, then ENDLIST
//   /rolling.m3u8       a live window of three segments that moves with time
//   /seg/<n>.ts         the segments of both playlists
//   /subs/master.m3u8   a master playlist: /ended.m3u8 with an English WebVTT
//                       subtitle rendition (/subs/en.m3u8, one cue in /subs/en.vtt)
//   /silent             accepts and never answers
//   /missing-typed      404 labelled application/x-mpegurl
class FakeMediaServer {
public:
    struct Options {
        std::filesystem::path folder;
        int seconds = 6;           // length of the stream
        int video_kbit = 300;
        std::string expected_agent = "KemraTest/1.0";
    };

    explicit FakeMediaServer(Options options);

    std::string url(std::string_view path) const { return m_server.url(path); }
    const std::filesystem::path& ts_file() const { return m_ts; }
    std::size_t ts_bytes() const { return m_ts_bytes.size(); }
    std::vector<FakeRequest> requests() const { return m_server.requests(); }
    FakeHttpServer& server() { return m_server; }

    // Runs FFmpeg with `arguments` after "-hide_banner -loglevel error"; true when it succeeded.
    static bool run_ffmpeg(const std::vector<std::string>& arguments);

    // The transport stream as /live.ts sends it: ten chunks a second.
    FakeResponse paced(std::string content_type) const;

private:
    Options m_options;
    std::filesystem::path m_ts;
    std::string m_ts_bytes;
    std::vector<std::string> m_segments;
    std::chrono::steady_clock::time_point m_started;
    FakeHttpServer m_server;
};

}
