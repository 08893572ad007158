#pragma once

#include "proxy/stream_relay.h"
#include "stream_probe/ffmpeg_output.h"
#include "stream_probe/probe_records.h"
#include "stream_probe/probe_processes.h"
#include "stream_probe/probe_timing.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra::stream_probe {

// The protocols a probe's FFmpeg may open: enough for HTTP(S) streams, HLS
// with AES keys and a proxy, and nothing that reads local files (a playlist
// or redirect naming file:, concat: or subfile: opens nothing).
inline constexpr const char* PROBE_PROTOCOLS = "http,https,tcp,tls,crypto,httpproxy";

// FFmpeg's log is kept up to this; the rest is read and dropped, so a
// chatty run never stalls on a full pipe.
inline constexpr std::size_t MAX_FFMPEG_LOG_BYTES = 4 * 1024 * 1024;

// How probes start FFmpeg.
struct FfmpegRunner {
    std::filesystem::path binary;
    std::vector<std::string> environment; // exactly the child's
    std::shared_ptr<ProbeProcesses> processes;
    ProbeKind kind { ProbeKind::Single };
    // None: FFmpeg is handed stream addresses as they are.
    std::shared_ptr<proxy::StreamRelay> relay;
};

struct VideoProbeOutcome {
    FfmpegProbeInfo info;
    std::optional<std::string> error;
    bool timed_out { false }; // killed at the guard rather than ended by itself
};

namespace texts {
inline constexpr const char* FFMPEG_TIMED_OUT = "FFmpeg probe timed out";
inline constexpr const char* FFMPEG_SPAWN_FAILED = "Failed to spawn FFmpeg: {}";
inline constexpr const char* FFMPEG_NOT_FOUND = "FFmpeg not found";
inline constexpr const char* NO_MEDIA_STREAMS = "no media streams";
}

// "8", "1", "2.5": a number as short as it reads back exactly.
std::string shortest_decimal(double value);

// The arguments after the program name.
std::vector<std::string> video_probe_arguments(const std::string& user_agent, const std::string& url, Seconds timeout,
    double sample_secs);
std::vector<std::string> audio_probe_arguments(const std::string& user_agent, const std::string& url, Seconds timeout,
    double sample_secs);

// Copies the first video stream for `sample_secs` and reads FFmpeg's log;
// the copied bytes give the video bitrate. Runs at most max(timeout,
// sample_secs + 2 s); the process is reaped before this returns.
VideoProbeOutcome ffmpeg_probe_video(const FfmpegRunner& ffmpeg, const std::string& url,
    const std::optional<std::string>& user_agent, Seconds timeout, double sample_secs);

// The video probe's verdict into an alive result: its findings (the video
// bitrate only when measured) and its error. A run that ended by itself
// without naming a video or an audio stream opened no media (an HTML page
// answered 200, a redirect FFmpeg gave up on): the stream is dead then.
void copy_video_outcome(const VideoProbeOutcome& video, bool measured, ProbeResult& result);

// The first audio stream's bitrate from its copied bytes; runs at most
// sample_secs + 3 s.
std::optional<std::uint32_t> ffmpeg_probe_audio(const FfmpegRunner& ffmpeg, const std::string& url,
    const std::optional<std::string>& user_agent, Seconds timeout, double sample_secs);

}
