#pragma once

#include "dvr/ffmpeg_child.h"
#include "support/temp_dir.h"
#include "tools/tool_finders.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kemra::dvr {

// FFmpeg found on PATH only, as on a machine without a bundled copy.
inline FfmpegFinder system_ffmpeg()
{
    tools::ToolSearch search;
    if (const char* path = std::getenv("PATH"))
        search.path_variable = path;
    return [search] { return tools::resolve_ffmpeg_path(search); };
}

// A stand-in "ffmpeg" in `folder`, running `body` as a shell script.
inline std::filesystem::path write_fake_ffmpeg(const std::filesystem::path& folder, const std::string& body)
{
    auto script = folder / "ffmpeg";
    kemra::testing::write_text(script, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

inline FfmpegFinder fake_ffmpeg(const std::filesystem::path& folder, const std::string& body)
{
    return ffmpeg_at(write_fake_ffmpeg(folder, body));
}

// A short MPEG-TS test clip made by the real FFmpeg.
inline void make_clip(const std::filesystem::path& path, int seconds)
{
    std::filesystem::create_directories(path.parent_path());
    auto command = fmt::format("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=duration={}:size=160x120:rate=10 "
                               "-f lavfi -i sine=duration={} -c:v mpeg2video -c:a mp2 -f mpegts '{}'",
        seconds, seconds, path.string());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("could not make the test clip " + path.string());
}

inline std::string shell_quoted(const std::filesystem::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string ffprobe_output(const std::string& entries, const std::filesystem::path& path)
{
    auto command = fmt::format("ffprobe -v error -show_entries {} -of csv=p=0 {} 2>/dev/null", entries, shell_quoted(path));
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    ::pclose(pipe);
    return out;
}

// What ffprobe reads of a file (container name and stream kinds), empty when it reads nothing.
inline std::string probe(const std::filesystem::path& path)
{
    return ffprobe_output("format=format_name:stream=codec_type", path);
}

// The media seconds ffprobe finds in a file, 0 when it reads none.
inline double probe_duration(const std::filesystem::path& path)
{
    return std::atof(ffprobe_output("format=duration", path).c_str());
}

}
