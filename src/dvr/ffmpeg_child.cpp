/*
 * Runs FFmpeg as a child process and gathers how it ended. run_ffmpeg_to_end starts the child with
 * a callback that passes each report to collect, which fills a shared record under its mutex; the
 * caller sleeps on that record until the End report or the time limit. The finders and the
 * time-limit function supply the path and limit such a run takes.
 */
#include "dvr/ffmpeg_child.h"

#include "platform/spawn.h"
#include "tools/tool_finders.h"

#include <signal.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kemra::dvr {

namespace {

// What the watcher thread hands over, read by the waiting caller.
struct Collected {
    std::mutex mutex;
    std::condition_variable ended;
    // Set by the End report and not by Terminated, so the waiter does not go on at the exit alone
    // and miss later output.
    bool done = false;
    FinishedChild finished;
};

// Above this, earlier standard error is dropped: only its end is of use in a log line.
constexpr std::size_t MAX_ERROR_OUTPUT = 256 * 1024;

void collect(Collected& into, const platform::ChildOutput& report)
{
    using Kind = platform::ChildOutput::Kind;
    std::lock_guard lock(into.mutex);
    auto& finished = into.finished;
    switch (report.kind) {
    case Kind::Stderr: {
        std::string line = report.text;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!finished.error_output.empty())
            finished.error_output += '\n';
        finished.error_output += line;
        // The cut is made at the front: 262,200 bytes lose their first 56, so the kept text may
        // begin in the middle of a line.
        if (finished.error_output.size() > MAX_ERROR_OUTPUT)
            finished.error_output.erase(0, finished.error_output.size() - MAX_ERROR_OUTPUT);
        finished.last_error_line = std::move(line);
        break;
    }
    case Kind::Terminated:
        finished.exit = report.exit;
        break;
    case Kind::End:
        into.done = true;
        into.ended.notify_all();
        break;
    case Kind::Stdout:
    case Kind::Error:
        break;
    }
}

}

std::chrono::milliseconds ffmpeg_time_limit(std::uintmax_t input_bytes, std::chrono::seconds base, std::chrono::seconds per_gib)
{
    constexpr double GIB = 1024.0 * 1024.0 * 1024.0;
    // Rounded up to a whole millisecond. For 1.5 GiB at 30 s per GiB this is 45,000 ms, and with a
    // base of 60 s the limit is 105 s.
    auto extra = std::ceil(static_cast<double>(input_bytes) / GIB * static_cast<double>(per_gib.count()) * 1000.0);
    return base + std::chrono::milliseconds(static_cast<std::int64_t>(extra));
}

FfmpegFinder shell_ffmpeg_finder()
{
    return [] { return tools::resolve_ffmpeg_path(); };
}

FfmpegFinder ffmpeg_at(std::filesystem::path ffmpeg)
{
    return [ffmpeg = std::move(ffmpeg)]() -> Result<std::filesystem::path> { return ffmpeg; };
}

Result<std::optional<FinishedChild>> run_ffmpeg_to_end(const std::filesystem::path& ffmpeg,
    const std::vector<std::string>& arguments, std::optional<std::chrono::milliseconds> timeout)
{
    platform::ChildOptions options;
    options.argv.push_back(ffmpeg.string());
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = platform::environment_without_proxy_credentials();
    options.parent_death_signal = SIGTERM;
    // Shared with the callback, so the record outlives this call if a report still arrives after a
    // time-out.
    auto collected = std::make_shared<Collected>();
    auto child = KEMRA_TRY(platform::ChildProcess::spawn(std::move(options),
        [collected](const platform::ChildOutput& report) { collect(*collected, report); }));

    std::unique_lock lock(collected->mutex);
    auto done = [&] { return collected->done; };
    if (timeout) {
        if (!collected->ended.wait_for(lock, *timeout, done)) {
            // The mutex must be free before the child is stopped, because collect needs it for
            // each report that is still coming in.
            lock.unlock();
            child->stop_output();
            child->kill(std::chrono::milliseconds(500));
            (void)child->wait_for_exit(std::chrono::seconds(5));
            return std::optional<FinishedChild>();
        }
    } else {
        collected->ended.wait(lock, done);
    }
    return std::optional<FinishedChild>(std::move(collected->finished));
}

}
