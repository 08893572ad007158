#pragma once

#include "stream_probe/probe_records.h"
#include "stream_probe/probe_timing.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kemra::stream_probe {

inline constexpr Seconds VERSION_QUERY_LIMIT { 4.0 };

// Whether FFmpeg at `binary` answers "-version" with exit code 0 within the
// limit; its first output line is the version. Never fails.
FfmpegStatus check_ffmpeg_status(const std::optional<std::filesystem::path>& binary,
    const std::vector<std::string>& environment, Seconds limit = VERSION_QUERY_LIMIT);

}
