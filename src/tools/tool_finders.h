#pragma once

#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::tools {

// Bundled tools may carry the platform's target triple in their name
// ("ffmpeg-x86_64-unknown-linux-gnu"), as sidecar binaries do.
inline constexpr std::string_view TARGET_TRIPLE = "x86_64-unknown-linux-gnu";

inline constexpr const char* FFMPEG_NOT_FOUND =
    "FFmpeg not found. Please install FFmpeg or ensure it's bundled with the app.";

// Where the finders look. Taken from the process by from_process(); tests fill
// it by hand.
struct ToolSearch {
    std::optional<std::filesystem::path> program_folder; // the running executable's folder
    std::filesystem::path current_folder;
    std::string path_variable; // the PATH list
    // The per-user tools folder (<data>/bin), where yt-dlp updates itself to.
    std::optional<std::filesystem::path> user_tools_folder;

    static ToolSearch from_process();
};

// The first executable regular file called `name` in the absolute folders of a
// PATH list, in order. Empty and relative entries are skipped, so a tool is
// never taken from whatever folder the program was started in.
std::optional<std::filesystem::path> search_path(std::string_view path_variable, std::string_view name);

// The per-user yt-dlp (an executable file), else yt-dlp next to the program
// (triple name first; anything at that path counts), else yt-dlp on PATH,
// else youtube-dl on PATH.
std::optional<std::string> find_ytdlp(const ToolSearch& search);
std::optional<std::string> find_ytdlp();

// mpv for the sidecar engine: an executable "mpv" next to the program (with
// the target triple in its name first), else on PATH.
std::optional<std::filesystem::path> find_mpv(const ToolSearch& search);
std::optional<std::filesystem::path> find_mpv();

// FFmpeg for probing: a regular file next to the program, else in a `bin`
// folder of a development tree (relative to the current folder), else on PATH.
std::optional<std::filesystem::path> find_ffmpeg_binary(const ToolSearch& search);
std::optional<std::filesystem::path> find_ffmpeg_binary();

// FFmpeg for recording and downloads: anything at the bundled paths next to
// the program, else on PATH; prints where it was found to standard output.
Result<std::filesystem::path> resolve_ffmpeg_path(const ToolSearch& search);
Result<std::filesystem::path> resolve_ffmpeg_path();

}
