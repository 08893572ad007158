#pragma once

#include "core/result.h"
#include "stream_probe/ffmpeg_probe.h"
#include "stream_probe/probe_records.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace kemra::stream_probe {

// The arguments of probe_single_stream.
struct SingleProbeRequest {
    std::string url;
    std::optional<std::string> user_agent;
    std::optional<double> timeout_secs;  // 8 when none; clamped to 2..30
    std::optional<bool> measure_bitrate; // false when none
};

// Finds FFmpeg when a probe needs it; none when there is none.
using FfmpegLocator = std::function<std::optional<FfmpegRunner>()>;

// The HTTP probe, then (for a live stream) the video probe and, when
// measuring, the audio probe. Fails only when no HTTP client can be made.
Result<ProbeResult> probe_single_stream(const SingleProbeRequest& request, const FfmpegLocator& locate_ffmpeg,
    std::stop_token abort = {});

}
