/*
 * Turns a downloaded temporary file into the final output by a chain of FFmpeg runs, taking
 * subtitles from one of three places. run_post_processor lists the sidecar files, tries to extract
 * subtitles from the source address into a container of their own, puts the chosen inputs into a
 * RemuxPlan and runs the remux built from it. An extracted container wins over sidecars, and
 * sidecars win over subtitles inside the temporary file. Each FFmpeg run goes through
 * run_captured, which blocks until the output ends; its captured standard error is the source of
 * stream counts, start time and failure text. The inputs are deleted after a remux that exited
 * with 0, so a failed one leaves the download in place.
 */
#include "downloads/post_processor.h"

#include "core/ascii.h"
#include "core/redact.h"
#include "downloads/logger.h"
#include "downloads/progress_parsers.h"
#include "platform/child_process.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <signal.h>

namespace kemra::downloads {

namespace {

namespace fs = std::filesystem;

// A run that ended with a non-zero code still comes back as a Captured, not as an Error; callers
// that care must test exit.code. The probes do not, as they need just the text.
struct Captured {
    platform::ChildExit exit;
    std::string error_text;
};

// Runs FFmpeg to its end, keeping what it writes to standard error.
Result<Captured> run_captured(const fs::path& ffmpeg, std::vector<std::string> arguments, const std::vector<std::string>& environment,
    std::stop_token stop, const std::function<void(const std::string&)>& on_line = {})
{
    // Shared by the output handler and the waiting caller. It lives in a shared_ptr that the
    // handler also holds, so the handler stays valid even if it outlasts the call.
    struct Collect {
        std::mutex mutex;
        std::condition_variable ended_signal;
        bool ended { false };
        std::string text;
    };
    auto collect = std::make_shared<Collect>();
    platform::ChildOptions options;
    options.argv.push_back(ffmpeg.string());
    for (auto& argument : arguments)
        options.argv.push_back(std::move(argument));
    options.environment = environment;
    // A group of its own lets the stop callback below signal FFmpeg together with anything it
    // started, without touching this program's group.
    options.new_process_group = true;
    auto handler = [collect, on_line](const platform::ChildOutput& output) {
        using Kind = platform::ChildOutput::Kind;
        if (output.kind == Kind::Stderr) {
            std::string line = output.text;
            // The carriage return is dropped from the copy given to on_line; the collected text
            // keeps the line as it came.
            if (line.ends_with('\r'))
                line.pop_back();
            // Called before the mutex is taken, so a slow callback does not hold the lock.
            if (on_line)
                on_line(line);
            std::lock_guard lock(collect->mutex);
            collect->text += output.text;
            collect->text += '\n';
        } else if (output.kind == Kind::End) {
            {
                // The flag changes under the mutex, otherwise the waiter could test it, miss the
                // notification and then sleep for good.
                std::lock_guard lock(collect->mutex);
                collect->ended = true;
            }
            collect->ended_signal.notify_all();
        }
    };
    // The stop callback needs a running process, so it is registered after the spawn. A stop
    // requested before that point is not lost: std::stop_callback then runs its function at once.
    auto process = KEMRA_TRY(platform::ChildProcess::spawn(std::move(options), std::move(handler)));
    // The program is ending: FFmpeg goes with it, its output ends and so does the wait.
    std::stop_callback on_stop(stop, [process] { (void)process->signal_group(SIGKILL); });
    std::unique_lock lock(collect->mutex);
    // This wait has no time limit; the 30 seconds that follow cover just the gap between the end
    // of output and the exit. Waiting for the end first also makes the collected text complete.
    collect->ended_signal.wait(lock, [&] { return collect->ended; });
    auto exit = process->wait_for_exit(std::chrono::seconds(30));
    if (!exit)
        return Error { "the process did not end" };
    return Captured { *exit, std::move(collect->text) };
}

void remove_quietly(const fs::path& path)
{
    // The error_code overload reports failure without throwing, so a file that is missing or
    // cannot be removed does not change the result of the processing.
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The source's arguments: only web protocols, so a playlist cannot name local files.
void add_source(std::vector<std::string>& arguments, const std::optional<std::string>& user_agent, const std::string& url)
{
    // A missing or blank user agent adds no option, which leaves FFmpeg with its own default.
    // FFmpeg applies these options to the next input, so they must stand before "-i".
    if (user_agent && !trim_ascii_space(*user_agent).empty()) {
        arguments.emplace_back("-user_agent");
        arguments.emplace_back(trim_ascii_space(*user_agent));
    }
    arguments.emplace_back("-protocol_whitelist");
    arguments.emplace_back(FFMPEG_PROTOCOLS);
    arguments.emplace_back("-i");
    arguments.push_back(url);
}

// Counts the subtitle streams FFmpeg lists for its input. With no output file named, FFmpeg prints
// the list and then exits with an error, so the exit code is ignored. A failed run gives 0, the
// same as an input without subtitles; a null failure_line keeps that failure out of the log.
std::size_t probe_subtitles(const fs::path& ffmpeg, std::vector<std::string> arguments, const std::vector<std::string>& environment,
    const char* failure_line)
{
    auto probed = run_captured(ffmpeg, std::move(arguments), environment, {});
    if (!probed) {
        if (failure_line)
            logger()->debug("{}{}", failure_line, probed.error().message);
        return 0;
    }
    return count_subtitle_streams(probed.value().error_text);
}

// Keeps references to the environment and the job, so both must outlive it.
class PostReporter {
public:
    PostReporter(const DownloadEnvironment& environment, const PostJob& job)
        : m_environment(environment)
        , m_job(job)
    {
    }

    void report(double progress, std::uint64_t speed, std::string status_text) const
    {
        if (!m_environment.emit)
            return;
        DownloadEvent event;
        event.id = m_job.id;
        event.title = m_job.title;
        event.progress = progress;
        event.speed_bytes = speed;
        event.file_path = m_job.output_path.string();
        event.status_text = std::move(status_text);
        m_environment.emit(event);
    }

private:
    const DownloadEnvironment& m_environment;
    const PostJob& m_job;
};

struct Container {
    fs::path path;
    std::size_t streams;
};

// Fetches the subtitles from the source address into a separate container. Every failure here ends
// in nullopt instead of an error, and the caller carries on with sidecars or the temporary file's
// own subtitles.
std::optional<Container> extract_subtitles(const DownloadEnvironment& environment, const PostJob& job, const fs::path& ffmpeg,
    const PostReporter& reporter)
{
    if (!job.extract_subtitles) {
        logger()->debug("[PostProcessor] Skipping subtitle extraction per user choice");
        return std::nullopt;
    }
    if (!job.source_url)
        return std::nullopt;

    std::vector<std::string> probe { "-hide_banner" };
    add_source(probe, job.user_agent, *job.source_url);
    auto probed = run_captured(ffmpeg, probe, environment.child_environment, environment.stop);
    std::size_t count = 0;
    if (!probed) {
        logger()->debug("[PostProcessor] HLS subtitle probe failed: {}", probed.error().message);
    } else {
        count = count_subtitle_streams(probed.value().error_text);
        logger()->debug("[PostProcessor] HLS probe found {} subtitle stream(s)", count);
    }
    // Zero stands for a failed probe as well as for a stream without subtitles.
    if (count == 0)
        return std::nullopt;

    reporter.report(98.0, 0, fmt::format("Video finished downloading. Extracting subtitles ({} stream(s) found)...", count));
    auto container = subtitle_container_path(job.temp_path);
    // "-nostdin" keeps FFmpeg from reading its interactive commands from standard input.
    std::vector<std::string> extract { "-hide_banner", "-nostdin" };
    add_source(extract, job.user_agent, *job.source_url);
    // The "?" makes the mapping optional, and "-y" overwrites a container left by an earlier run
    // instead of asking.
    for (const char* argument : { "-map", "0:s?", "-c:s", "srt", "-f", "matroska", "-y" })
        extract.emplace_back(argument);
    extract.push_back(container.string());

    // Starting the timer here holds back the first progress event until PROGRESS_INTERVAL has
    // passed.
    auto timer = environment.now();
    auto on_line = [&](const std::string& line) {
        auto now = environment.now();
        if (now - timer < PROGRESS_INTERVAL)
            return;
        timer = now;
        auto parsed = parse_ffmpeg_remux_progress(line);
        if (!parsed.time_secs && !parsed.speed_factor)
            return;
        double progress = 98.0;
        // Extraction is spread over 98.0 to 99.5: 600 of 1200 seconds is 50 percent, so 98.0 +
        // 0.015 * 50 = 98.75. The cap at 100 percent covers times beyond the stated duration, and
        // the zero test avoids a division by zero. Without a usable duration the value stays at
        // 98.0.
        if (parsed.time_secs && job.duration_secs && *job.duration_secs > 0)
            progress = 98.0 + 0.015 * std::min(*parsed.time_secs / static_cast<double>(*job.duration_secs) * 100.0, 100.0);
        std::string speed = parsed.speed_factor ? fmt::format(" @ {:.1f}x speed", *parsed.speed_factor) : std::string();
        std::string suffix = count < 2 ? fmt::format(" (Extracting 1 subtitle stream{})", speed)
                                       : fmt::format(" (Extracting {} subtitle streams{})", count, speed);
        reporter.report(progress, parsed.bytes_per_sec.value_or(0), "Video finished downloading. Extracting subtitles" + suffix);
    };
    auto extracted = run_captured(ffmpeg, std::move(extract), environment.child_environment, environment.stop, on_line);
    if (!extracted) {
        logger()->debug("[PostProcessor] HLS subtitle extraction failed to spawn: {}", extracted.error().message);
        remove_quietly(container);
        return std::nullopt;
    }
    // A failed run may leave a partial container behind, so it is removed before falling back.
    if (extracted.value().exit.code != 0) {
        logger()->warn("[PostProcessor] HLS subtitle extraction process failed");
        remove_quietly(container);
        return std::nullopt;
    }
    // The written file is probed again, since what counts for the remux is what it holds, not what
    // the source announced.
    std::size_t held = probe_subtitles(ffmpeg, { "-hide_banner", "-i", container.string() }, environment.child_environment, nullptr);
    if (held == 0) {
        remove_quietly(container);
        return std::nullopt;
    }
    logger()->debug("[PostProcessor] Extracted {} HLS subtitle stream(s)", held);
    logger()->debug("[PostProcessor] Using FFmpeg-extracted HLS subtitle container with {} stream(s); ignoring yt-dlp subtitle sidecars", held);
    return Container { container, held };
}

// Builds text for the log; the command itself runs from the argument list, with no shell to
// interpret quotes.
std::string quoted_command(const fs::path& program, const std::vector<std::string>& arguments)
{
    std::string command = fmt::format("\"{}\"", program.string());
    for (const auto& argument : arguments)
        command += fmt::format(" \"{}\"", argument);
    return command;
}

}

// Finds subtitle files beside the temporary file: for "clip.temp.ts" it takes
// "clip.temp.ts.en.vtt". A directory that cannot be opened gives an empty list, and an error
// midway ends the search with what was found so far.
std::vector<fs::path> find_sidecars(const fs::path& temp_path)
{
    std::vector<fs::path> found;
    std::string temp_name = temp_path.filename().string();
    std::string prefix = temp_name + ".";
    std::error_code error;
    fs::directory_iterator entries(temp_path.has_parent_path() ? temp_path.parent_path() : fs::path("."), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        std::error_code ignored;
        // is_regular_file follows symbolic links, so links need the second test to be left out.
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored))
            continue;
        std::string name = entry.path().filename().string();
        if (name == temp_name || !name.starts_with(prefix) || name.size() <= prefix.size())
            continue;
        auto extension = ascii_lower(entry.path().extension().string());
        if (extension != ".vtt" && extension != ".srt" && extension != ".ass")
            continue;
        // Each path found becomes an FFmpeg input, and one input that cannot be read fails the
        // whole remux; hence empty files are skipped.
        auto size = entry.file_size(ignored);
        if (ignored || size == 0)
            continue;
        found.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting makes the input numbers, and so the order of
    // subtitle tracks, repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// Takes the tag after the temporary name up to the next dot, then cuts any region: for
// "clip.temp.ts", the sidecar "clip.temp.ts.en-US.vtt" gives "en-US" and then "en". A result that
// is not two or three characters long gives nullopt.
std::optional<std::string> sidecar_language(std::string_view temp_name, std::string_view sidecar_name)
{
    if (!sidecar_name.starts_with(temp_name) || sidecar_name.size() <= temp_name.size() + 1)
        return std::nullopt;
    auto rest = sidecar_name.substr(temp_name.size() + 1);
    rest = rest.substr(0, rest.find('.'));
    rest = rest.substr(0, rest.find('-'));
    if (rest.size() < 2 || rest.size() > 3)
        return std::nullopt;
    return std::string(rest);
}

fs::path subtitle_container_path(const fs::path& temp_path)
{
    auto container = temp_path;
    // Replaces just the last extension: "clip.temp.ts" becomes "clip.temp.hls-subs.mkv". That name
    // lacks the prefix find_sidecars looks for, so the container is not taken for a sidecar.
    container.replace_extension("hls-subs.mkv");
    return container;
}

// A start at or below the threshold gives nullopt, and remux_arguments then adds no "-itsoffset".
std::optional<double> subtitle_offset(double start_secs)
{
    if (start_secs > START_OFFSET_THRESHOLD_SECS)
        return start_secs;
    return std::nullopt;
}

// Input 0 is the temporary file; the container, or else the sidecars, follow from input 1. The
// "-map" numbers below depend on this order of "-i" options.
std::vector<std::string> remux_arguments(const RemuxPlan& plan)
{
    std::vector<std::string> arguments { "-i", plan.temp_path.string() };
    if (plan.container) {
        arguments.insert(arguments.end(), { "-i", plan.container->string() });
    } else {
        for (const auto& sidecar : plan.sidecars) {
            // "-itsoffset" affects just the next input, so it is repeated for each sidecar. An
            // offset of 1.4 becomes "-1.400" and moves the subtitles 1.4 seconds earlier.
            if (plan.offset_secs)
                arguments.insert(arguments.end(), { "-itsoffset", fmt::format("-{:.3f}", *plan.offset_secs) });
            arguments.insert(arguments.end(), { "-i", sidecar.string() });
        }
    }
    arguments.insert(arguments.end(), { "-map", "0:v?", "-map", "0:a?" });
    if (plan.container) {
        arguments.insert(arguments.end(), { "-map", "1:s?" });
    } else if (plan.sidecars.empty()) {
        arguments.insert(arguments.end(), { "-map", "0:s?" });
    } else {
        std::string temp_name = plan.temp_path.filename().string();
        for (std::size_t i = 0; i < plan.sidecars.size(); ++i) {
            // Sidecar i is input i + 1 but output subtitle stream i: the first is mapped from
            // input 1 and its language is set on "s:s:0".
            arguments.insert(arguments.end(), { "-map", std::to_string(i + 1) });
            if (auto language = sidecar_language(temp_name, plan.sidecars[i].filename().string()))
                arguments.insert(arguments.end(), { fmt::format("-metadata:s:s:{}", i), "language=" + *language });
        }
    }
    // Video and audio are copied without re-encoding, while subtitles are converted to SRT. Output
    // options must come before the output path.
    arguments.insert(arguments.end(), { "-c:v", "copy", "-c:a", "copy", "-c:s", "srt", "-y", plan.output_path.string() });
    return arguments;
}

// Reads the start time FFmpeg prints for the file. A failed run and an unreadable start both give
// 0, so the caller cannot tell them from a real start at zero.
double probe_ts_video_start_secs(const fs::path& ffmpeg, const fs::path& temp_path, const std::vector<std::string>& child_environment)
{
    auto probed = run_captured(ffmpeg, { "-i", temp_path.string() }, child_environment, {});
    if (!probed) {
        logger()->debug("[PostProcessor] probe_ts_video_start_secs: failed to run ffmpeg: {}", probed.error().message);
        return 0;
    }
    if (auto start = parse_ts_start(probed.value().error_text)) {
        logger()->debug("[PostProcessor] probe_ts_video_start_secs: start = {:.3f}s", *start);
        return *start;
    }
    logger()->debug("[PostProcessor] probe_ts_video_start_secs: could not parse start time");
    return 0;
}

Result<void> run_post_processor(const DownloadEnvironment& environment, const PostJob& job)
{
    // An environment without a finder takes the same error path as a finder that fails.
    auto ffmpeg = environment.resolve_ffmpeg ? environment.resolve_ffmpeg() : Result<fs::path>(Error { "no finder" });
    if (!ffmpeg)
        return Error::format(post_texts::FFMPEG_NOT_FOUND, ffmpeg.error().message);
    if (!job.temp_path.has_parent_path())
        return Error { post_texts::INVALID_PATH };
    if (!job.temp_path.has_filename())
        return Error { post_texts::INVALID_NAME };

    auto sidecars = find_sidecars(job.temp_path);
    logger()->debug("[PostProcessor] Found {} subtitle sidecar file(s) for remux into MKV", sidecars.size());

    PostReporter reporter(environment, job);
    auto container = extract_subtitles(environment, job, ffmpeg.value(), reporter);

    // The sidecars stay in the plan even if a container is set; remux_arguments then ignores them,
    // and the cleanup still removes them.
    RemuxPlan plan { job.temp_path, sidecars, std::nullopt, std::nullopt, job.output_path };
    if (container) {
        plan.container = container->path;
    } else if (!sidecars.empty()) {
        // This extra FFmpeg run is made just when sidecars will be used, as the offset applies to
        // them alone.
        double start = probe_ts_video_start_secs(ffmpeg.value(), job.temp_path, environment.child_environment);
        plan.offset_secs = subtitle_offset(start);
        if (plan.offset_secs) {
            logger()->debug("[PostProcessor] Using .ts probe start ({:.3f}s) for subtitle offset", start);
            logger()->debug("[PostProcessor] HLS subtitle offset: {:.3f}s - applying -itsoffset correction", start);
        } else {
            logger()->debug("[PostProcessor] .ts start = {:.3f}s; leaving subtitle timestamps unchanged", start);
        }
    }

    reporter.report(99.0, 0, "Remuxing into MKV...");
    auto arguments = remux_arguments(plan);
    logger()->debug("[PostProcessor] Running FFmpeg remux command: {}", quoted_command(ffmpeg.value(), arguments));
    auto remuxed = run_captured(ffmpeg.value(), std::move(arguments), environment.child_environment, environment.stop);
    if (!remuxed)
        return Error::format(post_texts::RUN, remuxed.error().message);
    if (remuxed.value().exit.code != 0) {
        // Redacted once, before the text goes both to the log and into the returned error.
        std::string text = redact_text(remuxed.value().error_text);
        logger()->error("[PostProcessor] FFmpeg conversion failed: {}", text);
        return Error::format(post_texts::REMUX, text);
    }

    // Reached just after a remux that exited with 0; the inputs are not needed once the output
    // exists.
    remove_quietly(job.temp_path);
    for (const auto& sidecar : sidecars)
        remove_quietly(sidecar);
    if (container)
        remove_quietly(container->path);
    return {};
}

}
