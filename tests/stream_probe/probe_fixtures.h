#pragma once

#include "fakes/fake_http_server.h"
#include "stream_probe/ffmpeg_probe.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kemra::stream_probe::testing {

// Clips made with FFmpeg's test sources once per test program.
struct ProbeClips {
    std::filesystem::path folder;
    std::filesystem::path full_hd; // 6 s, 1920x1080, 25 fps H.264 at VIDEO_KBPS, AAC stereo
    std::filesystem::path pal;     // 3 s, 720x576
    std::filesystem::path aes_hls; // AES-128 HLS: index.m3u8, key.bin and segments in its folder
    static constexpr std::uint32_t VIDEO_KBPS = 3000;
    static const ProbeClips& get();
};

std::string file_bytes(const std::filesystem::path& path);

// Serves a file's bytes at the clip's own rate: tenths of its length, a
// tenth of a second apart.
fakes::FakeResponse paced(const std::string& bytes, double seconds, const char* type = "video/mp2t");

// Serves every file of a folder under `prefix`.
void serve_folder(fakes::FakeHttpServer& server, const std::filesystem::path& folder, const std::string& prefix);

// A stand-in for FFmpeg: a script that records its arguments and pid, writes
// a given log and number of bytes, and sleeps or exits as told.
class FakeFfmpeg {
public:
    FakeFfmpeg();

    struct Behaviour {
        std::string log;                 // to standard error
        std::size_t stderr_filler { 0 }; // that many more bytes of log before `tail_log`
        std::string tail_log;
        std::size_t stdout_bytes { 0 };
        double sleep_secs { 0 };
        int exit_code { 0 };
    };
    FfmpegRunner runner(const Behaviour& behaviour);
    // The variables the script reads, PATH with its folder first; for runs
    // that take this process's environment.
    std::vector<std::pair<std::string, std::string>> variables(const Behaviour& behaviour);

    std::vector<std::string> last_arguments() const;
    // The process ids of every run so far.
    std::vector<int> pids() const;

    const std::filesystem::path& binary() const { return m_binary; }

private:
    kemra::testing::TempDir m_dir { "kemra-fake-ffmpeg" };
    std::filesystem::path m_binary;
    std::shared_ptr<ProbeProcesses> m_processes = std::make_shared<ProbeProcesses>();
};

// Whether a process of that id still exists (zombies included).
bool process_exists(int pid);

FfmpegRunner real_ffmpeg(std::vector<std::string> environment = {});

}
