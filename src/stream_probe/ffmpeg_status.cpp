/*
 * Runs the FFmpeg binary with "-version" and turns its first output and exit code into a status.
 * The child's output handler fills a shared record under a mutex while the caller waits on it up
 * to the limit. Each early return leaves the status unavailable, with the path filled in once a
 * binary was given.
 */
#include "stream_probe/ffmpeg_status.h"

#include "core/unicode_text.h"
#include "platform/child_process.h"
#include "stream_probe/ffmpeg_output.h"

#include <signal.h>

#include <condition_variable>
#include <mutex>

namespace kemra::stream_probe {

FfmpegStatus check_ffmpeg_status(const std::optional<std::filesystem::path>& binary,
    const std::vector<std::string>& environment, Seconds limit)
{
    FfmpegStatus status;
    if (!binary)
        return status;
    status.binary_path = binary->string();

    struct Shared {
        std::mutex mutex;
        std::condition_variable ended_signal;
        std::optional<std::string> first_line;
        std::optional<int> exit_code;
        bool ended { false };
    };
    // Owned by the handler as well, which may still report after a timeout has ended this call.
    auto shared = std::make_shared<Shared>();
    platform::ChildOptions options;
    options.argv = { binary->string(), "-version" };
    options.environment = environment;
    options.parent_death_signal = SIGKILL;
    auto child = platform::ChildProcess::spawn(options, [shared](const platform::ChildOutput& report) {
        std::lock_guard lock(shared->mutex);
        if (report.kind == platform::ChildOutput::Kind::Stdout && !shared->first_line)
            shared->first_line = report.text;
        else if (report.kind == platform::ChildOutput::Kind::Terminated)
            shared->exit_code = report.exit.code;
        else if (report.kind == platform::ChildOutput::Kind::End) {
            shared->ended = true;
            shared->ended_signal.notify_all();
        }
    });
    if (!child)
        return status;

    std::unique_lock lock(shared->mutex);
    if (!shared->ended_signal.wait_for(lock, limit, [&] { return shared->ended; })) {
        // The handler locks the same mutex, so it is released before the kill; a pending report
        // would otherwise block on this thread.
        lock.unlock();
        child.value()->kill(std::chrono::milliseconds(0));
        child.value()->stop_output();
        return status;
    }
    // An exit code that was not reported is an empty optional, which also compares unequal to 0.
    if (shared->exit_code != 0)
        return status;
    std::string version = shared->first_line.value_or("FFmpeg");
    if (!version.empty() && version.back() == '\r')
        version.pop_back();
    status.version = utf8_lossy(version);
    status.available = true;
    return status;
}

}
