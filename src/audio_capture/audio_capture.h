#pragma once

#include "audio_capture/spectrum.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::audio_capture {

struct AudioCaptureState;

inline constexpr const char* SPECTRUM_EVENT = "audio-spectrum-data";

struct CaptureOptions {
    // The sound server to use; none: libpulse's own choice (PULSE_SERVER,
    // then the user's server). A server is never started for us.
    std::optional<std::string> server;
    std::chrono::milliseconds connect_limit { std::chrono::seconds(3) };
};

using FrameSink = std::function<void(const AudioSpectrumFrame&)>;

// Captures what process `pid` (or a descendant) plays: a record stream on
// the monitor of the sink its sink input plays on, bound to that sink input
// and following it from file to file; while the process plays nothing, no
// frames come. Pid 0, or a server without monitor streams, records the
// default monitor (every sound of the system). Emits a frame at most every
// 16 ms until `running` turns false. Every failure ends it with a log line.
void audio_capture_loop(FrameSink emit, std::shared_ptr<std::atomic<bool>> running, std::uint32_t pid,
    const CaptureOptions& options);

// Stops any capture, then starts a capture thread for `pid` whose frames go
// out as SPECTRUM_EVENT. Nothing happens without an AudioCaptureState.
void start_audio_capture(shell::AppHandle& app, std::uint32_t pid, CaptureOptions options = {});
void start_audio_capture(AudioCaptureState& state, std::uint32_t pid, FrameSink emit, CaptureOptions options = {});

// Stops the capture thread and waits for it; nothing to do when none runs.
void stop_audio_capture(shell::AppHandle& app);
void stop_audio_capture(AudioCaptureState& state);

}
