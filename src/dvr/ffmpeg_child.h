#pragma once

#include "core/result.h"
#include "platform/child_process.h"

#include <chrono>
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

// Runs FFmpeg with `arguments` (standard input from /dev/null, no shell) and
// waits until it has exited and its output is read. Past `timeout` the child
// is killed and reaped and none is answered. A child that cannot be started
// is an error with the system's reason.
Result<std::optional<FinishedChild>> run_ffmpeg_to_end(const std::filesystem::path& ffmpeg,
    const std::vector<std::string>& arguments, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}
