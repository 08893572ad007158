/*
 * Looks for yt-dlp, mpv and FFmpeg on disk: each finder tries its own fixed places first, falls
 * back to the PATH list, and stops at the first match. What counts as a match in the fixed places
 * differs between finders, from anything at the path to an executable file. They work on a
 * ToolSearch, a snapshot of the folders and PATH; the overloads without arguments take a new one
 * at each call, so nothing is cached here.
 */
#include "tools/tool_finders.h"

#include "platform/paths.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kemra::tools {

namespace {

namespace fs = std::filesystem;

// The error_code overload keeps a failed lookup, such as in an unreadable folder, from throwing;
// it counts as nothing there.
bool anything_at(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

bool is_file(const fs::path& path)
{
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

// Both tests are needed: folders usually carry the execute permission too, so access() alone would
// accept a folder called "mpv".
bool is_executable_file(const fs::path& path)
{
    return is_file(path) && ::access(path.c_str(), X_OK) == 0;
}

std::string triple_name(std::string_view tool)
{
    return fmt::format("{}-{}", tool, TARGET_TRIPLE);
}

void report(std::string_view what, const fs::path& path)
{
    fmt::print("[FFmpeg] {}: {}\n", what, path.string());
    // Standard output is buffered when it goes to a pipe or a file; flushing makes the line appear
    // at once.
    std::fflush(stdout);
}

}

ToolSearch ToolSearch::from_process()
{
    ToolSearch search;
    std::error_code error;
    // The kernel's link to the running executable. If it cannot be read, program_folder stays
    // empty and the finders skip the places next to the program.
    auto program = fs::read_symlink("/proc/self/exe", error);
    if (!error && program.has_parent_path())
        search.program_folder = program.parent_path();
    search.current_folder = fs::current_path(error);
    // getenv gives null when PATH is unset; the list then stays empty and search_path finds
    // nothing in it.
    if (const char* path = std::getenv("PATH"))
        search.path_variable = path;
    search.user_tools_folder = platform::AppPaths::from_environment().data / platform::USER_TOOLS_FOLDER;
    return search;
}

std::optional<fs::path> search_path(std::string_view path_variable, std::string_view name)
{
    while (true) {
        auto end = path_variable.find(':');
        // "/usr/bin::bin:/opt/x" gives the folders "/usr/bin", "", "bin" and "/opt/x", of which
        // the middle two are skipped as not absolute. For the last entry `end` is npos and substr
        // takes all that is left.
        fs::path folder(path_variable.substr(0, end));
        if (folder.is_absolute()) {
            auto candidate = folder / name;
            if (is_executable_file(candidate))
                return candidate;
        }
        if (end == std::string_view::npos)
            return std::nullopt;
        path_variable.remove_prefix(end + 1);
    }
}

std::optional<std::string> find_ytdlp(const ToolSearch& search)
{
    if (search.user_tools_folder) {
        auto candidate = *search.user_tools_folder / "yt-dlp";
        if (is_executable_file(candidate))
            return candidate.string();
    }
    if (search.program_folder) {
        for (const auto& name : { triple_name("yt-dlp"), std::string("yt-dlp") }) {
            auto candidate = *search.program_folder / name;
            if (anything_at(candidate))
                return candidate.string();
        }
    }
    // The whole PATH is searched for yt-dlp before youtube-dl gets a turn, so a yt-dlp in the last
    // folder wins over a youtube-dl in the first.
    for (const char* name : { "yt-dlp", "youtube-dl" }) {
        if (auto found = search_path(search.path_variable, name))
            return found->string();
    }
    return std::nullopt;
}

std::optional<fs::path> find_mpv(const ToolSearch& search)
{
    if (search.program_folder) {
        for (const auto& name : { triple_name("mpv"), std::string("mpv") }) {
            auto candidate = *search.program_folder / name;
            if (is_executable_file(candidate))
                return candidate;
        }
    }
    return search_path(search.path_variable, "mpv");
}

std::optional<fs::path> find_ffmpeg_binary(const ToolSearch& search)
{
    if (search.program_folder) {
        // The plain name comes first here, the reverse of the yt-dlp and mpv finders, and execute
        // permission is not asked for.
        for (const auto& name : { std::string("ffmpeg"), triple_name("ffmpeg") }) {
            auto candidate = *search.program_folder / name;
            if (is_file(candidate))
                return candidate;
        }
    }
    // Development trees keep a tool in the repository's `bin` folder; the
    // program may be started from the tree or from a build folder inside it.
    const fs::path development[] = {
        fs::path("bin") / "ffmpeg",
        fs::path("bin") / triple_name("ffmpeg"),
        fs::path("..") / "bin" / triple_name("ffmpeg"),
        fs::path("..") / ".." / "bin" / triple_name("ffmpeg"),
    };
    for (const auto& relative : development) {
        auto candidate = search.current_folder / relative;
        if (!is_file(candidate))
            continue;
        std::error_code error;
        // Takes out ".." and symbolic links, so "<tree>/build/../bin/x" becomes "<tree>/bin/x". If
        // that fails, the answer is the relative path, which holds only for the current folder.
        auto resolved = fs::canonical(candidate, error);
        return error ? relative : resolved;
    }
    return search_path(search.path_variable, "ffmpeg");
}

Result<fs::path> resolve_ffmpeg_path(const ToolSearch& search)
{
    if (search.program_folder) {
        auto sidecar = *search.program_folder / "ffmpeg";
        if (anything_at(sidecar)) {
            report("Found sidecar at", sidecar);
            return sidecar;
        }
        auto platform_specific = *search.program_folder / triple_name("ffmpeg");
        if (anything_at(platform_specific)) {
            report("Found platform-specific binary at", platform_specific);
            return platform_specific;
        }
    }
    // Stricter than the bundled paths above: on PATH only an executable regular file is accepted.
    if (auto found = search_path(search.path_variable, "ffmpeg")) {
        report("Found in PATH", *found);
        return *found;
    }
    return Error { FFMPEG_NOT_FOUND };
}

std::optional<std::string> find_ytdlp()
{
    return find_ytdlp(ToolSearch::from_process());
}

std::optional<fs::path> find_mpv()
{
    return find_mpv(ToolSearch::from_process());
}

std::optional<fs::path> find_ffmpeg_binary()
{
    return find_ffmpeg_binary(ToolSearch::from_process());
}

Result<fs::path> resolve_ffmpeg_path()
{
    return resolve_ffmpeg_path(ToolSearch::from_process());
}

}
