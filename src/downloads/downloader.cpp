/*
 * Fetches a download into its output file by one of three ways and answers how the transfer ended.
 * run_downloader turns down URLs that are not http or https, fetches a URL without the HLS marker
 * in process, and gives the rest to yt-dlp or, when that is not found, to FFmpeg. Both tools run
 * as child processes under one loop, fed through an inbox by the child's output, the control
 * channel and the program's stop token. The in-process transfer joins the same two signals into a
 * stop source. Final events and clean-up are left to the caller.
 */
#include "downloads/downloader.h"

#include "core/ascii.h"
#include "core/redact.h"
#include "core/unique_fd.h"
#include "downloads/logger.h"
#include "downloads/progress_parsers.h"
#include "net/http_client.h"
#include "platform/child_process.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>

namespace kemra::downloads {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds CHILD_EXIT_WAIT { 30 };

double seconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

bool interval_passed(Clock::time_point timer, Clock::time_point now)
{
    return now - timer >= PROGRESS_INTERVAL;
}

// Sends the "downloading" events of one download.
class Reporter {
public:
    // A path with the temporary suffix still has a remux ahead, so its percentages are multiplied
    // by TEMP_OUTPUT_FACTOR. Environment and job are kept by reference and must outlive the
    // reporter.
    Reporter(const DownloadEnvironment& environment, const DownloadJob& job)
        : m_environment(environment)
        , m_job(job)
        , m_scale(job.output_path.ends_with(TEMP_SUFFIX) ? TEMP_OUTPUT_FACTOR : 1.0)
    {
    }

    void progress(double percent, std::uint64_t bytes, std::optional<std::uint64_t> total, std::uint64_t speed) const
    {
        if (!m_environment.emit)
            return;
        DownloadEvent event;
        event.id = m_job.id;
        event.title = m_job.title;
        event.status = DownloadStatus::Downloading;
        event.progress = percent * m_scale;
        event.bytes_written = bytes;
        event.total_bytes = total;
        event.speed_bytes = speed;
        event.file_path = m_job.output_path;
        m_environment.emit(event);
    }

private:
    const DownloadEnvironment& m_environment;
    const DownloadJob& m_job;
    double m_scale;
};

// What a child's watcher and the control channel hand the transfer loop.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> lines;
    // Says that the output is over, not that the process has exited. The loop heeds it only once
    // lines is empty.
    bool ended { false };
    // A flag without the value: the loop asks the receiver for that, so several writes fold into
    // the latest.
    bool control_written { false };
    bool stopping { false };

    // The change runs under the mutex, so it must not call notify again. One waiting loop per
    // inbox makes notify_one enough.
    void notify(const std::function<void(Inbox&)>& change)
    {
        {
            std::lock_guard lock(mutex);
            change(*this);
        }
        changed.notify_one();
    }
};

enum class ChildTool { Ytdlp, Ffmpeg };

struct ChildRun {
    std::shared_ptr<platform::ChildProcess> process;
    std::shared_ptr<Inbox> inbox;
};

// Starts the tool in a process group of its own; the lines of the stream the
// method reads go to the inbox, yt-dlp's error lines to the log.
Result<ChildRun> start_child(const DownloadEnvironment& environment, ChildTool tool, std::vector<std::string> argv)
{
    auto inbox = std::make_shared<Inbox>();
    platform::ChildOptions options;
    options.argv = std::move(argv);
    options.environment = environment.child_environment;
    // Lets end_child_group signal the tool together with its children without touching this
    // program's own group.
    options.new_process_group = true;
    options.parent_death_signal = SIGKILL;
    auto handler = [inbox, tool](const platform::ChildOutput& output) {
        using Kind = platform::ChildOutput::Kind;
        // Progress comes on stdout from yt-dlp and on stderr from FFmpeg. FFmpeg's stdout matches
        // no branch and is dropped.
        bool read_stream = (tool == ChildTool::Ytdlp && output.kind == Kind::Stdout)
            || (tool == ChildTool::Ffmpeg && output.kind == Kind::Stderr);
        if (read_stream) {
            std::string line = output.text;
            if (line.ends_with('\r'))
                line.pop_back();
            inbox->notify([&](Inbox& box) { box.lines.push_back(std::move(line)); });
        } else if (tool == ChildTool::Ytdlp && output.kind == Kind::Stderr) {
            logger()->warn("[yt-dlp stderr] {}", redact_text(output.text));
        } else if (output.kind == Kind::End) {
            inbox->notify([](Inbox& box) { box.ended = true; });
        }
    };
    auto process = KEMRA_TRY(platform::ChildProcess::spawn(std::move(options), std::move(handler)));
    return ChildRun { std::move(process), std::move(inbox) };
}

// Ends the tool and everything it started: yt-dlp's own FFmpeg would
// otherwise go on writing the file.
void end_child_group(platform::ChildProcess& process)
{
    // Output is stopped first, then the kill is sent. The wait gives the tool time to be gone
    // before the outcome is returned, since the caller may then unlink the file; it is skipped
    // when signal_group reports failure.
    process.stop_output();
    if (process.signal_group(SIGKILL))
        (void)process.wait_for_exit(CHILD_EXIT_WAIT);
}

// The loop shared by both tools: the next line or a control change, whichever
// comes first; `on_line` handles each line. Answers the stop outcome, or none
// when the stream ended.
std::optional<DownloadOutcome> child_loop(const DownloadEnvironment& environment, ControlReceiver& control, ChildRun& run,
    const std::function<void(const std::string&)>& on_line, const std::function<TransferFigures()>& figures)
{
    auto inbox = run.inbox;
    control.set_waker([inbox](ControlValue) { inbox->notify([](Inbox& box) { box.control_written = true; }); });
    // If the stop was already requested, the callback runs right here, so an early stop is not
    // missed.
    std::stop_callback on_stop(environment.stop, [inbox] { inbox->notify([](Inbox& box) { box.stopping = true; }); });
    // A value written before the waker was set counts as a change too.
    inbox->notify([](Inbox& box) { box.control_written = true; });

    std::optional<DownloadOutcome> stopped;
    while (!stopped) {
        std::unique_lock lock(inbox->mutex);
        inbox->changed.wait(lock, [&] { return inbox->stopping || inbox->control_written || !inbox->lines.empty() || inbox->ended; });
        // Checked in order of weight: the program's end, then pause or cancel, then lines. A
        // backlog of lines therefore cannot delay a cancel.
        if (inbox->stopping) {
            lock.unlock();
            end_child_group(*run.process);
            stopped = OutcomeInterrupted {};
            break;
        }
        if (inbox->control_written) {
            // Cleared before the value is taken. A write landing in between sets the flag again
            // and costs one extra turn, in which take_change answers None; clearing it afterwards
            // could lose a write.
            inbox->control_written = false;
            lock.unlock();
            auto value = control.take_change();
            if (value == ControlValue::Pause || value == ControlValue::Cancel) {
                end_child_group(*run.process);
                if (value == ControlValue::Pause)
                    stopped = OutcomePaused { figures() };
                else
                    stopped = OutcomeCanceled { figures() };
            }
            continue;
        }
        if (!inbox->lines.empty()) {
            std::string line = std::move(inbox->lines.front());
            inbox->lines.pop_front();
            // Released before the line is handled, so the child's output handler can go on
            // queueing while an event is sent out.
            lock.unlock();
            on_line(line);
            continue;
        }
        break; // ended, every line handled
    }
    control.clear_waker();
    return stopped;
}

DownloadOutcome run_ytdlp(const DownloadEnvironment& environment, const DownloadJob& job, ControlReceiver& control,
    const std::string& ytdlp)
{
    logger()->debug("[Downloader] Using yt-dlp sidecar for HLS download: {}", ytdlp);
    std::optional<fs::path> ffmpeg;
    // A missing FFmpeg is no error here: yt-dlp is then started without a location for it.
    if (environment.resolve_ffmpeg) {
        if (auto found = environment.resolve_ffmpeg())
            ffmpeg = found.release_value();
    }
    std::vector<std::string> argv { ytdlp };
    for (auto& argument : ytdlp_arguments(tool_user_agent(job.user_agent), ffmpeg,
             job.write_subtitles ? WriteSubtitles::Yes : WriteSubtitles::No, job.output_path, job.url))
        argv.push_back(std::move(argument));
    auto run = start_child(environment, ChildTool::Ytdlp, std::move(argv));
    if (!run)
        return OutcomeFailed { fmt::format(downloader_texts::YTDLP_SPAWN, run.error().message) };

    Reporter reporter(environment, job);
    auto timer = environment.now();
    TransferFigures last;
    auto on_line = [&](const std::string& line) {
        auto now = environment.now();
        // The interval is tested before parsing, which spares work on frequent lines. The timer
        // moves on only after an event, so a line without a percentage does not use up the turn.
        if (!interval_passed(timer, now))
            return;
        auto parsed = parse_ytdlp_progress(line);
        if (!parsed.percent)
            return;
        double percent = *parsed.percent;
        // At 25 percent of 2000 bytes this gives 500; without a known total it stays 0.
        std::uint64_t bytes = parsed.total_bytes ? saturating_u64(percent / 100.0 * static_cast<double>(*parsed.total_bytes)) : 0;
        reporter.progress(percent, bytes, parsed.total_bytes, parsed.speed_bytes.value_or(0));
        last = { bytes, percent, parsed.total_bytes };
        timer = now;
    };
    if (auto stopped = child_loop(environment, control, run.value(), on_line, [&] { return last; }))
        return *stopped;

    auto exit = run.value().process->wait_for_exit(CHILD_EXIT_WAIT);
    if (!exit)
        return OutcomeFailed { fmt::format(downloader_texts::YTDLP_WAIT, "the process did not end") };
    if (exit->code != 0)
        return OutcomeFailed { downloader_texts::YTDLP_FAILED };
    return OutcomeCompleted {};
}

DownloadOutcome run_ffmpeg(const DownloadEnvironment& environment, const DownloadJob& job, ControlReceiver& control,
    const fs::path& ffmpeg)
{
    std::vector<std::string> argv { ffmpeg.string() };
    for (auto& argument : ffmpeg_download_arguments(tool_user_agent(job.user_agent), job.url, job.output_path))
        argv.push_back(std::move(argument));
    auto run = start_child(environment, ChildTool::Ffmpeg, std::move(argv));
    if (!run)
        return OutcomeFailed { fmt::format(downloader_texts::FFMPEG_SPAWN, run.error().message) };

    Reporter reporter(environment, job);
    std::optional<std::uint64_t> duration = job.duration_secs;
    auto started = environment.now();
    auto timer = started;
    TransferFigures last;
    auto on_line = [&](const std::string& line) {
        // Runs ahead of the interval test, so a duration printed within the first interval is not
        // missed. A duration from the page that is not zero wins; a parsed one is cut to whole
        // seconds.
        if (!duration || *duration == 0) {
            if (auto seconds = parse_ffmpeg_duration(line)) {
                duration = static_cast<std::uint64_t>(*seconds);
                logger()->debug("[Downloader] Parsed duration from FFmpeg: {}s", *seconds);
            }
        }
        auto now = environment.now();
        if (!interval_passed(timer, now))
            return;
        auto stats = parse_ffmpeg_progress(line);
        double percent = 0;
        // 30 seconds written out of 120 make 25 percent. The clamp holds the figure at 100 when
        // the stream runs longer than announced; without a duration it stays 0.
        if (stats.time_secs && duration && *duration > 0)
            percent = std::clamp(*stats.time_secs / static_cast<double>(*duration) * 100.0, 0.0, 100.0);
        std::uint64_t size = stats.size_bytes.value_or(0);
        double elapsed = seconds_between(started, now);
        // An average over the whole run: 6000 bytes after 3 seconds give 2000. run_direct measures
        // since its last event instead.
        std::uint64_t speed = elapsed > 0 ? saturating_u64(static_cast<double>(size) / elapsed) : 0;
        reporter.progress(percent, size, std::nullopt, speed);
        last = { size, percent, std::nullopt };
        timer = now;
    };
    if (auto stopped = child_loop(environment, control, run.value(), on_line, [&] { return last; }))
        return *stopped;

    auto exit = run.value().process->wait_for_exit(CHILD_EXIT_WAIT);
    if (!exit)
        return OutcomeFailed { fmt::format(downloader_texts::FFMPEG_WAIT, "the process did not end") };
    if (exit->code != 0)
        return OutcomeFailed { downloader_texts::FFMPEG_FAILED };
    return OutcomeCompleted {};
}

// The size of a partial file to continue: a regular file (not a link) with content.
std::uint64_t partial_length(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

// "bytes <first>-<last>/<size>": the first byte of a partial answer.
std::optional<std::uint64_t> range_start(std::string_view content_range)
{
    content_range = trim_ascii_space(content_range);
    if (!content_range.starts_with("bytes "))
        return std::nullopt;
    content_range.remove_prefix(6);
    content_range = trim_ascii_space(content_range);
    auto dash = content_range.find('-');
    if (dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    std::uint64_t first = 0;
    auto digits = content_range.substr(0, dash);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), first);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return first;
}

std::optional<std::uint64_t> content_length(const net::HttpResponse& head)
{
    auto value = head.header("Content-Length");
    if (!value)
        return std::nullopt;
    auto digits = trim_ascii_space(*value);
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return length;
}

std::string without_prefix(std::string text, std::string_view prefix)
{
    if (text.starts_with(prefix))
        text.erase(0, prefix.size());
    return text;
}

Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than offered: of 8192 it may take 5000, and the loop goes on
        // with the remaining 3192.
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return Error { std::strerror(errno) };
        if (wrote == 0)
            return Error { "the file accepted no bytes" };
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

// Streams the body to the output file through two callbacks: keep_reading judges the answer's head
// and opens the file, on_body writes each chunk. They leave their findings in local variables,
// from which the outcome is chosen after perform returns.
DownloadOutcome run_direct(const DownloadEnvironment& environment, const DownloadJob& job, ControlReceiver& control)
{
    std::string agent = job.user_agent.value_or(DEFAULT_USER_AGENT);
    auto client = net::HttpClient::create({ .user_agent = agent });
    if (!client)
        return OutcomeFailed { fmt::format(downloader_texts::CLIENT, client.error().message) };
    if (auto checked = net::check_header("User-Agent", agent); !checked)
        return OutcomeFailed { fmt::format(downloader_texts::CLIENT, without_prefix(checked.error().message, "HTTP request failed: ")) };

    std::uint64_t offset = job.resume ? partial_length(job.output_path) : 0;
    Reporter reporter(environment, job);

    // Shared with the control channel's waker, which may run on another thread.
    struct Shared {
        // Stopped by pause, cancel and the program's end alike; requested tells the first two
        // apart from the last.
        std::stop_source transfer;
        std::atomic<ControlValue> requested { ControlValue::None };
    };
    auto shared = std::make_shared<Shared>();
    control.set_waker([shared](ControlValue value) {
        // A sender that closes without having written passes None, which is no reason to stop.
        if (value == ControlValue::None)
            return;
        // The reason is stored before the stop is requested. The other way round, the transfer
        // could end with no reason set and be taken for a failure.
        shared->requested = value;
        shared->transfer.request_stop();
    });
    std::stop_callback on_stop(environment.stop, [shared] { shared->transfer.request_stop(); });
    struct ClearWaker {
        ControlReceiver& control;
        ~ClearWaker() { control.clear_waker(); }
    } clear_waker { control };
    // Read after the waker was set, so a value written at any moment is caught by the one or the
    // other.
    if (auto earlier = control.take_change(); earlier != ControlValue::None) {
        shared->requested = earlier;
        shared->transfer.request_stop();
    }

    // A partial answer from somewhere else than the offset is dropped and the
    // file fetched again from its first byte: one more attempt, without Range.
    for (int attempt = 0; attempt < 2; ++attempt) {
        net::HttpRequest request;
        request.url = job.url;
        request.user_agent = agent;
        request.decode_content = false; // Range offsets count the file's bytes
        request.connect_timeout = environment.limits.connect_timeout;
        request.low_speed = net::LowSpeedLimit { environment.limits.min_bytes_per_second, environment.limits.slow_for };
        request.max_body_bytes = std::numeric_limits<std::size_t>::max();
        request.stop = shared->transfer.get_token();
        if (offset > 0)
            request.headers.emplace_back("Range", fmt::format("bytes={}-", offset));

        // Filled by the callbacks and looked at before perform's own result, as it names the
        // cause.
        std::optional<std::string> failure;
        bool restart = false;
        bool head_seen = false;
        UniqueFd file;
        std::optional<std::uint64_t> total;
        std::uint64_t downloaded = offset;
        std::uint64_t bytes_at_event = offset;
        double last_progress = 0;
        auto timer = environment.now();

        auto percent_of = [&](std::uint64_t bytes) {
            if (!total || *total == 0)
                return 0.0;
            return std::clamp(static_cast<double>(bytes) / static_cast<double>(*total) * 100.0, 0.0, 100.0);
        };

        // The file is opened only after status and range have passed, so an error answer leaves an
        // earlier partial file uncut at this point. Returning false ends the transfer before the
        // body.
        request.keep_reading = [&](const net::HttpResponse& head) {
            head_seen = true;
            if (!head.ok()) {
                failure = fmt::format(downloader_texts::STATUS, status_with_reason(head.status));
                return false;
            }
            bool partial = head.status == 206;
            if (partial) {
                auto first = head.header("Content-Range") ? range_start(*head.header("Content-Range")) : std::nullopt;
                // A missing or unreadable Content-Range counts as byte 0: a resume at 500 is then
                // restarted, while a fetch from 0 goes on.
                if (first.value_or(0) != offset) {
                    // Without an offset a second request would be the same as this one, so it
                    // fails instead.
                    if (offset == 0) {
                        failure = fmt::format(downloader_texts::STATUS, "206 from another byte than the first");
                        return false;
                    }
                    restart = true;
                    return false;
                }
            } else if (offset > 0) {
                offset = 0; // the server ignored the range: the whole file comes
                downloaded = 0;
                bytes_at_event = 0;
            }
            // offset may just have been set to 0, so a full answer to a Range request truncates
            // the old part instead of being added behind it.
            int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (offset > 0 ? O_APPEND : O_TRUNC);
            if (offset == 0) {
                std::error_code ignored;
                auto parent = fs::path(job.output_path).parent_path();
                if (!parent.empty())
                    fs::create_directories(parent, ignored);
            }
            file = UniqueFd(::open(job.output_path.c_str(), flags, 0644));
            if (!file) {
                failure = fmt::format(downloader_texts::OPEN, std::strerror(errno));
                return false;
            }
            auto length = content_length(head);
            // A partial answer's length covers just the rest: 1500 bytes from offset 500 make a
            // total of 2000. A full answer's length is the total already.
            total = length ? std::optional<std::uint64_t>(*length + (partial ? offset : 0)) : std::nullopt;
            // With 500 of 2000 bytes there, a pause before the first event reports 25 percent
            // rather than 0.
            last_progress = percent_of(downloaded);
            // Started anew, so that connecting does not count as transfer time in the first speed.
            timer = environment.now();
            return true;
        };
        request.on_body = [&](std::string_view chunk) {
            if (auto wrote = write_all(file.get(), chunk); !wrote) {
                failure = fmt::format(downloader_texts::WRITE, wrote.error().message);
                return false;
            }
            downloaded += chunk.size();
            auto now = environment.now();
            if (interval_passed(timer, now)) {
                double elapsed = seconds_between(timer, now);
                // Measured since the last event: growing from 500 to 1500 bytes in 2 seconds gives
                // 500 a second. The part from an earlier run is not counted, as bytes_at_event
                // started at the offset.
                std::uint64_t speed = elapsed > 0 ? saturating_u64(static_cast<double>(downloaded - bytes_at_event) / elapsed) : 0;
                double percent = percent_of(downloaded);
                reporter.progress(percent, downloaded, total, speed);
                timer = now;
                bytes_at_event = downloaded;
                last_progress = percent;
            }
            // Asked after the chunk is written and counted, so on a stop the file's length and
            // downloaded agree.
            return shared->requested.load() == ControlValue::None && !environment.stop.stop_requested();
        };

        auto answer = client.value().perform(request);
        auto figures = [&] { return TransferFigures { downloaded, last_progress, total }; };
        // A requested stop can also make perform fail, so the program's end and then pause or
        // cancel are looked at before failures and errors.
        if (environment.stop.stop_requested())
            return OutcomeInterrupted {};
        if (auto value = shared->requested.load(); value != ControlValue::None) {
            if (value == ControlValue::Pause)
                return OutcomePaused { figures() };
            return OutcomeCanceled { figures() };
        }
        if (failure)
            return OutcomeFailed { *failure };
        if (restart) {
            logger()->debug("[Downloader] Partial answer not at byte {}; fetching {} again from the start", offset,
                redact_url(job.url));
            // The next attempt sends no Range header, and its open truncates the old part.
            offset = 0;
            continue;
        }
        if (!answer) {
            if (head_seen)
                return OutcomeFailed { fmt::format(downloader_texts::NETWORK, without_prefix(answer.error().message, "HTTP request failed: ")) };
            return OutcomeFailed { answer.error().message };
        }
        if (!file) {
            // A body-less success (HEAD-like answer): the file still has to exist.
            return OutcomeFailed { fmt::format(downloader_texts::OPEN, "no answer body") };
        }
        // Closed by hand because some write errors show only at close; release keeps UniqueFd from
        // closing the descriptor a second time.
        if (::close(file.release()) != 0)
            return OutcomeFailed { std::strerror(errno) };
        return OutcomeCompleted {};
    }
    return OutcomeFailed { fmt::format(downloader_texts::STATUS, "206 from another byte than the first") };
}

}

bool is_web_url(std::string_view url)
{
    auto lowered = ascii_lower(url.substr(0, 8));
    return lowered.starts_with("http://") || lowered.starts_with("https://");
}

bool is_hls_url(std::string_view url)
{
    return url.find(HLS_MARKER) != std::string_view::npos;
}

std::string tool_user_agent(const std::optional<std::string>& user_agent)
{
    // A blank agent counts as none; any other is passed on untrimmed.
    if (user_agent && !trim_ascii_space(*user_agent).empty())
        return *user_agent;
    return DEFAULT_USER_AGENT;
}

std::vector<std::string> ytdlp_arguments(const std::string& user_agent, const std::optional<fs::path>& ffmpeg,
    WriteSubtitles subtitles, const std::string& output_path, const std::string& url)
{
    std::vector<std::string> arguments { "--user-agent", user_agent, "--newline", "--progress", "--hls-use-mpegts",
        "--no-check-formats", "--ignore-errors" };
    if (ffmpeg) {
        arguments.emplace_back("--ffmpeg-location");
        // /usr/bin/ffmpeg is passed as /usr/bin; a bare name without a folder is passed as it
        // stands.
        arguments.push_back(ffmpeg->has_parent_path() ? ffmpeg->parent_path().string() : ffmpeg->string());
    }
    if (subtitles == WriteSubtitles::Yes)
        arguments.emplace_back("--write-subs");
    // The output is a template to yt-dlp: "%" starts a field there.
    std::string literal;
    // 50%.mkv becomes 50%%.mkv, which yt-dlp writes as 50%.mkv.
    for (char c : output_path) {
        literal.push_back(c);
        if (c == '%')
            literal.push_back('%');
    }
    arguments.emplace_back("-o");
    arguments.push_back(std::move(literal));
    // Everything after "--" is a URL, even one that looks like an option.
    arguments.emplace_back("--");
    arguments.push_back(url);
    return arguments;
}

std::vector<std::string> ffmpeg_download_arguments(const std::string& user_agent, const std::string& url, const std::string& output_path)
{
    // The agent and the protocol list stand before -i because they apply to the input. "-c copy"
    // keeps the streams without encoding them again, and "-y" overwrites an existing file instead
    // of asking.
    return { "-user_agent", user_agent, "-stats", "-protocol_whitelist", FFMPEG_PROTOCOLS, "-i", url, "-c", "copy", "-y", output_path };
}

DownloadOutcome run_downloader(const DownloadEnvironment& environment, const DownloadJob& job, ControlReceiver& control)
{
    if (!is_web_url(job.url))
        return OutcomeFailed { downloader_texts::UNSUPPORTED_URL };
    if (!is_hls_url(job.url))
        return run_direct(environment, job, control);
    // A finder that is not set counts as one that found nothing. A yt-dlp that is found but fails
    // is not followed by an FFmpeg try.
    if (auto ytdlp = environment.find_ytdlp ? environment.find_ytdlp() : std::nullopt)
        return run_ytdlp(environment, job, control, *ytdlp);
    auto ffmpeg = environment.resolve_ffmpeg ? environment.resolve_ffmpeg() : Result<fs::path>(Error { "no finder" });
    if (!ffmpeg)
        return OutcomeFailed { fmt::format(downloader_texts::FFMPEG_NOT_FOUND, ffmpeg.error().message) };
    return run_ffmpeg(environment, job, control, ffmpeg.value());
}

}
