#pragma once

#include "core/result.h"
#include "platform/child_process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kemra::dvr {

// Where FFmpeg is. The default asks the shell's finder afresh at every call;
// the recorder hands in the copy it found, tests a stand-in.
using FfmpegFinder = std::function<Result<std::filesystem::path>()>;
FfmpegFinder shell_ffmpeg_finder();
FfmpegFinder ffmpeg_at(std::filesystem::path ffmpeg);

// FFmpeg reads a path as a URL ("concat:", "pipe:", ...): the prefix keeps it a plain file.
inline std::string as_file_url(const std::filesystem::path& path)
{
    return "file:" + path.string();
}

// How an FFmpeg run that was waited for to its end went.
struct FinishedChild {
    platform::ChildExit exit;
    std::string error_output; // all of standard error, lines joined by line feeds
    std::string last_error_line;
};

// How long an FFmpeg run over `input_bytes` of input may take before it counts
// as hung: `base`, and `per_gib` more for every GiB.
std::chrono::milliseconds ffmpeg_time_limit(std::uintmax_t input_bytes, std::chrono::seconds base, std::chrono::seconds per_gib);
// A stream copy reads and writes the whole file.
inline std::chrono::milliseconds remux_time_limit(std::uintmax_t input_bytes)
{
    return ffmpeg_time_limit(input_bytes, std::chrono::seconds(60), std::chrono::seconds(30));
}

// Runs FFmpeg with `arguments` (standard input from /dev/null, no shell) and
// waits until it has exited and its output is read. Past `timeout` the child
// is killed and reaped and none is answered. A child that cannot be started
// is an error with the system's reason. The child gets SIGTERM when the
// calling thread ends, as the recording's FFmpeg does.
Result<std::optional<FinishedChild>> run_ffmpeg_to_end(const std::filesystem::path& ffmpeg,
    const std::vector<std::string>& arguments, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}
