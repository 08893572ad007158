/*
 * Measures a stream by letting an FFmpeg child copy one of its tracks, undecoded, to standard
 * output for a set time. Both probes resolve the address through the relay, build the arguments
 * and wait in a common runner, which kills the child once a guard time has passed. Output arrives
 * through a callback that fills a record shared under a mutex: standard output is counted for the
 * bitrate, and standard error is kept for the video probe to parse. The video findings are then
 * merged into a channel's result, where they can also turn it dead.
 */
#include "stream_probe/ffmpeg_probe.h"

#include "core/unicode_text.h"
#include "stream_probe/http_probe.h"

#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace kemra::stream_probe {

namespace {

// Serves two options with different units: FFmpeg reads it as microseconds for -analyzeduration,
// so 3 s, and as bytes for -probesize.
constexpr const char* ANALYSE_LIMIT = "3000000";
// After a kill the end of the output follows at once; this only bounds a wait
// that should never be needed.
constexpr std::chrono::seconds REAP_LIMIT { 10 };

// -rw_timeout takes whole microseconds: 2.5 s becomes "2500000".
std::string microseconds_text(Seconds timeout)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
}

struct RunOutput {
    std::string log;
    std::uint64_t copied_bytes { 0 };
    bool timed_out { false };
};

// Runs FFmpeg until it ends or `guard` passes (then it is killed), counting
// standard output and keeping the start of standard error when asked.
Result<RunOutput> run_ffmpeg(const FfmpegRunner& ffmpeg, std::vector<std::string> arguments, Seconds guard, bool keep_log)
{
    // The output handler holds this through a shared pointer as well, so a report that comes after
    // run_ffmpeg has returned still finds live memory.
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended_signal;
        bool ended { false };
        RunOutput output;
    };
    auto shared = std::make_shared<Shared>();

    platform::ChildOptions options;
    options.argv.push_back(ffmpeg.binary.string());
    options.argv.insert(options.argv.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    options.environment = ffmpeg.environment;
    options.parent_death_signal = SIGKILL;
    // The bitrate rests on the size of what is reported, so standard output has to come through
    // byte for byte.
    options.raw_output = true;
    auto handler = [shared, keep_log](const platform::ChildOutput& report) {
        std::lock_guard lock(shared->mutex);
        switch (report.kind) {
        case platform::ChildOutput::Kind::Stdout:
            // Only the size is kept, so memory does not grow with the length of the sample.
            shared->output.copied_bytes += report.text.size();
            break;
        case platform::ChildOutput::Kind::Stderr:
            // The size check keeps the subtraction from wrapping below zero. With 10 bytes of room
            // left, a 4096-byte report adds its first 10 and the rest is dropped.
            if (keep_log && shared->output.log.size() < MAX_FFMPEG_LOG_BYTES)
                shared->output.log.append(report.text, 0, MAX_FFMPEG_LOG_BYTES - shared->output.log.size());
            break;
        // Only the end of the output releases the waiter. A report of termination does not, so
        // output that arrives after it is still counted.
        case platform::ChildOutput::Kind::End:
            shared->ended = true;
            shared->ended_signal.notify_all();
            break;
        case platform::ChildOutput::Kind::Error:
        case platform::ChildOutput::Kind::Terminated:
            break;
        }
    };
    auto child = KEMRA_TRY(ffmpeg.processes->start(std::move(options), handler, ffmpeg.kind));

    std::unique_lock lock(shared->mutex);
    auto ended = [&] { return shared->ended; };
    // The condition is tested under the lock before waiting, so an end reported right after the
    // start is not missed.
    if (!shared->ended_signal.wait_for(lock, guard, ended)) {
        // Running out of time is not a failure of this function: what was gathered so far is still
        // returned, and the caller judges it.
        shared->output.timed_out = true;
        (void)child->signal(SIGKILL);
        shared->ended_signal.wait_for(lock, REAP_LIMIT, ended);
    }
    RunOutput output = std::move(shared->output);
    // Released before output is stopped, because a handler still at work needs this mutex to
    // finish.
    lock.unlock();
    child->stop_output();
    ffmpeg.processes->forget(child);
    return output;
}

}

void copy_video_outcome(const VideoProbeOutcome& video, bool measured, ProbeResult& result)
{
    const auto& info = video.info;
    // Finding no streams proves something only when FFmpeg ended by itself without an error; after
    // a timeout the stream may merely be slow. Returning here leaves the result's media fields as
    // they were.
    if (!video.error && !video.timed_out && !info.video_codec && !info.audio_codec) {
        result.status = status::DEAD;
        result.error_reason = texts::NO_MEDIA_STREAMS;
        return;
    }
    result.fps = info.fps;
    result.resolution = info.resolution;
    result.width = info.width;
    result.height = info.height;
    result.video_codec = info.video_codec;
    result.hdr_format = info.hdr_format;
    result.audio_codec = info.audio_codec;
    result.audio_channels = info.audio_channels;
    result.quality_label = info.quality_label;
    result.bitrate_kbps = info.bitrate_kbps;
    if (measured)
        result.video_bitrate_kbps = info.video_bitrate_kbps;
    // Assigned only when there is an error, so a reason already in the result is not wiped. The
    // status stays as it was.
    if (video.error)
        result.error_reason = video.error;
}

std::string shortest_decimal(double value)
{
    // Formatting without a locale keeps the decimal mark a point, which FFmpeg's -t needs.
    return fmt::format("{}", value);
}

std::vector<std::string> video_probe_arguments(const std::string& user_agent, const std::string& url, Seconds timeout,
    double sample_secs)
{
    // Position matters to FFmpeg: options before -i govern the input, those after it the output,
    // so -t limits what is written. The data format writes bare packets with no container around
    // them, which makes the byte count the track's own size. Samples longer than 1 s log at debug
    // level, shorter ones at verbose.
    return { "-v", sample_secs > 1.0 ? "debug" : "verbose", "-user_agent", user_agent, "-analyzeduration", ANALYSE_LIMIT,
        "-probesize", ANALYSE_LIMIT, "-rw_timeout", microseconds_text(timeout), "-protocol_whitelist", PROBE_PROTOCOLS,
        "-i", url, "-t", shortest_decimal(sample_secs), "-map", "0:v:0", "-c", "copy", "-f", "data", "-" };
}

std::vector<std::string> audio_probe_arguments(const std::string& user_agent, const std::string& url, Seconds timeout,
    double sample_secs)
{
    // This log is not kept, hence the error level. An input without audio fails at -map and copies
    // nothing.
    return { "-v", "error", "-user_agent", user_agent, "-analyzeduration", ANALYSE_LIMIT, "-probesize", ANALYSE_LIMIT,
        "-rw_timeout", microseconds_text(timeout), "-protocol_whitelist", PROBE_PROTOCOLS, "-i", url, "-map", "0:a:0",
        "-t", shortest_decimal(sample_secs), "-c", "copy", "-f", "data", "-" };
}

VideoProbeOutcome ffmpeg_probe_video(const FfmpegRunner& ffmpeg, const std::string& url,
    const std::optional<std::string>& user_agent, Seconds timeout, double sample_secs)
{
    VideoProbeOutcome outcome;
    // Leaves at least 2 s beyond the sample for opening the stream: a timeout of 8 s with a sample
    // of 8 s gives 10 s, while a timeout of 30 s stays 30 s.
    Seconds guard = std::max(timeout, Seconds(sample_secs + 2.0));
    auto input = proxy::relay_child_url(ffmpeg.relay.get(), url);
    if (!input) {
        outcome.error = input.error().message;
        return outcome;
    }
    auto run = run_ffmpeg(ffmpeg, video_probe_arguments(choose_user_agent(user_agent), input.value().url(), timeout, sample_secs),
        guard, true);
    if (!run) {
        outcome.error = fmt::format(fmt::runtime(texts::FFMPEG_SPAWN_FAILED), run.error().message);
        return outcome;
    }
    // The log may be cut in the middle of a character at its size limit, so it is made valid UTF-8
    // before parsing. The findings own their strings and outlive this temporary text.
    outcome.info = parse_ffmpeg_probe_output(utf8_lossy(run.value().log), sample_secs);
    // The bytes actually copied replace whatever the log's statistics said.
    outcome.info.video_bitrate_kbps.reset();
    // With nothing copied the bitrate stays absent, which differs from a measured 0.
    if (run.value().copied_bytes > 0)
        outcome.info.video_bitrate_kbps = kbps_over(run.value().copied_bytes, sample_secs);
    outcome.timed_out = run.value().timed_out;
    // A killed run that already gave a picture size counts as usable, so its findings stand
    // without an error.
    if (outcome.timed_out && !outcome.info.width)
        outcome.error = texts::FFMPEG_TIMED_OUT;
    return outcome;
}

std::optional<std::uint32_t> ffmpeg_probe_audio(const FfmpegRunner& ffmpeg, const std::string& url,
    const std::optional<std::string>& user_agent, Seconds timeout, double sample_secs)
{
    auto input = proxy::relay_child_url(ffmpeg.relay.get(), url);
    if (!input)
        return std::nullopt;
    // The guard follows the sample alone, 11 s for 8 s; the timeout limits only FFmpeg's own
    // network waits.
    auto run = run_ffmpeg(ffmpeg, audio_probe_arguments(choose_user_agent(user_agent), input.value().url(), timeout, sample_secs),
        Seconds(sample_secs + 3.0), false);
    // A failed start, a missing audio track and an empty copy look the same to the caller: no
    // bitrate.
    if (!run || run.value().copied_bytes == 0)
        return std::nullopt;
    return kbps_over(run.value().copied_bytes, sample_secs);
}

}
