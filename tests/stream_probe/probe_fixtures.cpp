#include "probe_fixtures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace kemra::stream_probe::testing {

namespace {

void run_ffmpeg(const std::string& arguments)
{
    // The line goes through a shell, so callers put paths in single quotes. `-y` overwrites
    // without asking, which would otherwise stall the tests or fail a second attempt.
    auto command = "ffmpeg -hide_banner -loglevel error -y " + arguments;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("could not make a clip: " + command);
}

void write_text(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is complete before a
    // program reads it or, for the script, runs it.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> own_environment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // A missing or empty file inserts nothing, and the result is an empty string, not an error. So
    // last_arguments() and pids() are empty before the first run.
    text << file.rdbuf();
    return text.str();
}

const ProbeClips& ProbeClips::get()
{
    // If a clip fails, the exception leaves `clips` uninitialised and the next get() tries again,
    // in the same folder, since `dir` is already made.
    static const ProbeClips clips = [] {
        // Static because `clips` keeps only paths: a local folder object would end with the
        // lambda, before a test had read the files.
        static kemra::testing::TempDir dir { "kemra-probe-clips" };
        ProbeClips made;
        made.folder = dir.path();
        made.full_hd = made.folder / "full_hd.ts";
        made.pal = made.folder / "pal.ts";
        // Minimum, maximum and target rate are all 3000k with a 1500k buffer, and `nal-hrd=cbr`
        // pads simple pictures, so the measured bitrate can be compared with VIDEO_KBPS. The
        // sources are endless; `-t` ends them.
        run_ffmpeg(fmt::format("-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                               "-t 6 -c:v libx264 -preset ultrafast -g 25 -b:v {0}k -minrate {0}k -maxrate {0}k -bufsize {1}k "
                               "-x264-params nal-hrd=cbr -c:a aac -ac 2 -b:a 128k -f mpegts '{2}'",
            VIDEO_KBPS, VIDEO_KBPS / 2, made.full_hd.string()));
        run_ffmpeg(fmt::format("-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=330 -t 3 -c:v libx264 "
                               "-preset ultrafast -c:a aac -f mpegts '{}'",
            made.pal.string()));
        made.aes_hls = made.folder / "aes";
        std::filesystem::create_directories(made.aes_hls);
        write_text(made.aes_hls / "key.bin", "0123456789abcdef");
        // The key's address as the playlist names it; the tests serve the folder under /aes/.
        write_text(made.aes_hls / "key.info", "key.bin\n" + (made.aes_hls / "key.bin").string() + "\n");
        // A key frame every 25 frames is one a second, so the 4 s can be cut exactly at 2 s into
        // seg0.ts and seg1.ts. List size 0 keeps every segment in the playlist.
        run_ffmpeg(fmt::format("-f lavfi -i testsrc=size=640x360:rate=25 -t 4 -c:v libx264 -preset ultrafast -g 25 -f hls "
                               "-hls_time 2 -hls_list_size 0 -hls_playlist_type vod -hls_key_info_file '{0}/key.info' "
                               "-hls_segment_filename '{0}/seg%d.ts' '{0}/index.m3u8'",
            made.aes_hls.string()));
        return made;
    }();
    return clips;
}

fakes::FakeResponse paced(const std::string& bytes, double seconds, const char* type)
{
    fakes::FakeResponse response;
    response.headers = { { "Content-Type", type } };
    // Below a tenth of a second the cast gives 0; the minimum of 1 keeps the division below valid.
    std::size_t tenths = std::max<std::size_t>(1, static_cast<std::size_t>(seconds * 10));
    // The extra byte keeps the step above zero and the chunks within `tenths`: 1000 bytes over 3 s
    // give pieces of 34, so 29 full ones and a last one of 14. Very short input ends early: 10
    // bytes over 3 s are 10 chunks, about one second.
    std::size_t piece = bytes.size() / tenths + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        response.chunks.push_back(bytes.substr(at, piece));
    response.chunk_delay = std::chrono::milliseconds(100);
    return response;
}

void serve_folder(fakes::FakeHttpServer& server, const std::filesystem::path& folder, const std::string& prefix)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Read once, when the route is made; the handler's copies share this buffer, and later
        // changes to the file are not served.
        auto bytes = std::make_shared<std::string>(file_bytes(entry.path()));
        bool playlist = entry.path().extension() == ".m3u8";
        server.route(prefix + entry.path().filename().string(), [bytes, playlist](const fakes::FakeRequest&) {
            return fakes::FakeResponse { 200, { { "Content-Type", playlist ? "application/vnd.apple.mpegurl" : "video/mp2t" } }, *bytes };
        });
    }
}

FakeFfmpeg::FakeFfmpeg()
    : m_binary(m_dir.path() / "ffmpeg")
{
    // `exec` lets sleep take over the shell's pid, so the recorded pid is that of the sleeping
    // process and killing it leaves no child. A sleeping run ends with sleep's own exit code;
    // FAKE_EXIT counts only without a sleep.
    write_text(m_binary, R"(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_DIR/args"
echo $$ >> "$FAKE_DIR/pids"
cat "$FAKE_DIR/log" >&2
if [ "$FAKE_FILLER" -gt 0 ]; then head -c "$FAKE_FILLER" /dev/zero | tr '\000' 'x' >&2; fi
cat "$FAKE_DIR/tail" >&2
if [ "$FAKE_STDOUT" -gt 0 ]; then head -c "$FAKE_STDOUT" /dev/zero; fi
if [ "$FAKE_SLEEP" != 0 ]; then exec sleep "$FAKE_SLEEP"; fi
exit "$FAKE_EXIT"
)");
    std::filesystem::permissions(m_binary, std::filesystem::perms::owner_all);
}

// The two texts live in files shared by all runs, so a later call changes what an earlier runner's
// script prints, while the numbers stay with each environment.
std::vector<std::pair<std::string, std::string>> FakeFfmpeg::variables(const Behaviour& behaviour)
{
    write_text(m_dir.path() / "log", behaviour.log);
    write_text(m_dir.path() / "tail", behaviour.tail_log);
    // The system folders after the script's own are for cat, head, tr and sleep. The script
    // compares FAKE_SLEEP with 0 as text, so std::to_string's 0.000000 would not do.
    return { { "PATH", m_dir.path().string() + ":/usr/bin:/bin" }, { "FAKE_DIR", m_dir.path().string() },
        { "FAKE_FILLER", std::to_string(behaviour.stderr_filler) }, { "FAKE_STDOUT", std::to_string(behaviour.stdout_bytes) },
        { "FAKE_SLEEP", fmt::format("{}", behaviour.sleep_secs) }, { "FAKE_EXIT", std::to_string(behaviour.exit_code) } };
}

FfmpegRunner FakeFfmpeg::runner(const Behaviour& behaviour)
{
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables(behaviour))
        environment.push_back(name + "=" + value);
    // Runners of one FakeFfmpeg share `m_processes`; each real_ffmpeg() call makes a fresh one.
    return FfmpegRunner { m_binary, environment, m_processes };
}

std::vector<std::string> FakeFfmpeg::last_arguments() const
{
    // The script overwrites `args` on each run and writes one argument a line, so an argument with
    // a line break comes back as two.
    std::vector<std::string> arguments;
    std::istringstream lines(file_bytes(m_dir.path() / "args"));
    for (std::string line; std::getline(lines, line);)
        arguments.push_back(line);
    return arguments;
}

std::vector<int> FakeFfmpeg::pids() const
{
    std::vector<int> pids;
    std::istringstream lines(file_bytes(m_dir.path() / "pids"));
    for (std::string line; std::getline(lines, line);)
        pids.push_back(std::stoi(line));
    return pids;
}

bool process_exists(int pid)
{
    // Signal 0 delivers nothing and only checks the pid. A refusal for lack of permission still
    // proves that the process exists; only ESRCH means it is gone.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

FfmpegRunner real_ffmpeg(std::vector<std::string> environment)
{
    // An empty list means this process's environment as it is now, so a run with no variables at
    // all cannot be asked for here.
    if (environment.empty())
        environment = own_environment();
    return FfmpegRunner { "/usr/bin/ffmpeg", std::move(environment), std::make_shared<ProbeProcesses>() };
}

}
