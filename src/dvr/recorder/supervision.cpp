/*
 * Watches one FFmpeg run after its process is taken out of the manager's handle, and reports why
 * it ended. A single poll loop waits on the process, the stop signal and standard error; what it
 * reads goes through StderrReader, which updates the shared progress cells and keeps the text used
 * for error messages. Between waits the schedule row is read again, so that a cancel or a moved
 * end takes effect. The loop leaves by one of three branches: exit leads to a drain and a reap,
 * while stop and end time lead to a graceful stop with SIGKILL as the fallback.
 */
#include "dvr/recorder/supervision.h"

#include "core/log.h"
#include "dvr/logger.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/recorder/stream_url_mask.h"
#include "dvr/recordings.h"

#include <fmt/format.h>

#include <poll.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

namespace kemra::dvr {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// 36,500 days: an open-ended recording has no end the loop would reach.
constexpr std::int64_t OPEN_ENDED_SECONDS = 3'153'600'000;

// The number must fill the whole text: "12.5" parses, while "N/A", "12x" and an empty text give
// none.
std::optional<double> parse_decimal(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Blanks between key and value are skipped because FFmpeg pads its numbers, as in "size=
// 2048kB". The key is found anywhere in the line, so "Lsize=" matches "size=" too.
std::string_view token_after(std::string_view line, std::string_view key)
{
    auto at = line.find(key);
    if (at == std::string_view::npos)
        return {};
    auto rest = line.substr(at + key.size());
    auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    rest.remove_prefix(start);
    return rest.substr(0, rest.find_first_of(" \t"));
}

}

// Each value is parsed on its own, so a line may give one without the other. "time=01:02:03.50"
// gives 3600 + 120 + 3.5 = 3723.5 seconds, and "size=2048kB" gives 2048 * 1024 = 2097152 bytes.
RecordingProgress parse_recording_progress(std::string_view line)
{
    RecordingProgress progress;
    if (auto time = token_after(line, "time="); !time.empty()) {
        std::array<std::string_view, 3> parts;
        std::size_t count = 0;
        bool fits = true;
        for (std::size_t start = 0;;) {
            auto colon = time.find(':', start);
            // All three parts are filled and another colon followed, so this is not h:m:s and the
            // time is dropped.
            if (count == parts.size()) {
                fits = false;
                break;
            }
            parts[count++] = time.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
        if (fits && count == 3) {
            auto h = parse_decimal(parts[0]), m = parse_decimal(parts[1]), s = parse_decimal(parts[2]);
            if (h && m && s)
                progress.seconds = *h * 3600 + *m * 60 + *s;
        }
    }
    if (auto size = token_after(line, "size="); !size.empty()) {
        std::string digits;
        // Keeps the digits and drops the unit; the number is then taken as KiB whatever the unit
        // says.
        for (char c : size) {
            if (c >= '0' && c <= '9')
                digits.push_back(c);
        }
        std::uint64_t kib = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), kib);
        // The bound is checked before multiplying, so kib * 1024 cannot wrap around.
        if (!digits.empty() && error == std::errc() && kib <= std::numeric_limits<std::uint64_t>::max() / 1024)
            progress.bytes = kib * 1024;
    }
    return progress;
}

// The first speed sample counts from construction with zero bytes, so the first rate is an average
// since this reader was made.
StderrReader::StderrReader(
    std::shared_ptr<ProgressCells> cells, std::int64_t recording_id, double seconds_before, std::uint64_t bytes_before)
    : m_cells(std::move(cells))
    , m_recording_id(recording_id)
    , m_seconds_before(seconds_before)
    , m_bytes_before(bytes_before)
    , m_sample_at(Clock::now())
{
}

// A read may end in the middle of a line, so the unfinished part waits in m_current for the next
// call. '\r' ends a line as well, because FFmpeg redraws its progress line with it; the empty line
// inside "\r\n" is skipped. Past STDERR_KEEP_BYTES the rest of a line is dropped until its break.
void StderrReader::add(std::string_view bytes)
{
    for (char c : bytes) {
        if (c == '\n' || c == '\r') {
            if (!m_current.empty())
                line(m_current);
            m_current.clear();
        } else if (m_current.size() < STDERR_KEEP_BYTES) {
            m_current.push_back(c);
        }
    }
}

// Masking comes first, so that the debug log, the kept text and any error message built from it
// hold only the masked form.
void StderrReader::line(std::string_view bytes)
{
    auto text = mask_urls_in_text(bytes);
    auto progress = parse_recording_progress(text);
    if (progress.seconds) {
        m_seconds = *progress.seconds;
        m_cells->seconds = m_seconds_before + m_seconds;
    }
    if (progress.bytes) {
        // Adds without overflow: this run's bytes are capped at what still fits above
        // m_bytes_before.
        m_cells->bytes = m_bytes_before + std::min(*progress.bytes, std::numeric_limits<std::uint64_t>::max() - m_bytes_before);
        auto now = Clock::now();
        double elapsed = std::chrono::duration<double>(now - m_sample_at).count();
        // A rate needs at least half a second and some growth, which keeps closely spaced lines
        // from giving wild values. Growing from 1,000,000 to 3,000,000 bytes in 2 seconds gives
        // 1,000,000 bytes per second.
        if (elapsed >= 0.5 && *progress.bytes > m_sample_bytes) {
            double rate = static_cast<double>(*progress.bytes - m_sample_bytes) / elapsed;
            // Converting a double too large for the integer type is undefined, so such a rate is
            // replaced by the maximum.
            m_cells->speed_bytes = rate >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                  : static_cast<std::uint64_t>(rate);
            m_sample_at = now;
            m_sample_bytes = *progress.bytes;
        } else if (elapsed >= 5.0) {
            // Five seconds without growth count as a stall. Only the time restarts; the byte mark
            // stays, so later growth is measured from the last size that counted.
            m_cells->speed_bytes = 0;
            m_sample_at = now;
        }
    }
    logger()->debug("[FFmpeg #{}] {}", m_recording_id, text);
    m_text += text;
    m_text += '\n';
    if (m_text.size() > STDERR_KEEP_BYTES) {
        // Keep whole lines only.
        auto cut = m_text.find('\n', m_text.size() - STDERR_KEEP_BYTES);
        // The search starts where the last 64 KiB begin and cuts after the next line break, so the
        // kept text starts with a whole line and stays within the limit.
        m_text.erase(0, cut == std::string::npos ? m_text.size() : cut + 1);
    }
}

// The final break is removed first, otherwise the search would find that one and return an empty
// line: "a\nb\n" gives "b".
std::string StderrReader::last_line() const
{
    std::string_view text = m_text;
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (text.ends_with('\r'))
        text.remove_suffix(1);
    if (text.empty())
        return "unknown error";
    auto newline = text.rfind('\n');
    return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

namespace {

enum class Branch { Exit, Stop, EndTime };

// The running FFmpeg and the descriptors the loop watches.
class Supervised {
public:
    // The reader is held by reference and must outlive this object; supervise_recording declares
    // it first for that reason.
    Supervised(std::unique_ptr<platform::PipedChild> process, UniqueFd stderr_pipe, StderrReader& reader)
        : m_process(std::move(process))
        , m_stderr(std::move(stderr_pipe))
        , m_reader(reader)
    {
    }

    platform::PipedChild& process() { return *m_process; }
    bool stderr_open() const { return static_cast<bool>(m_stderr); }

    // Waits up to `timeout` for FFmpeg's exit or the stop fd (-1: none),
    // reading its standard error meanwhile. Answers which became ready.
    struct Ready {
        bool exited = false;
        bool stopped = false;
    };
    // Both answers can be true at once, and both are false after a timeout or a failed poll.
    // Reading standard error here keeps FFmpeg from blocking on a full pipe while the caller
    // waits.
    Ready wait(milliseconds timeout, int stop_fd)
    {
        auto deadline = Clock::now() + timeout;
        while (true) {
            std::array<pollfd, 3> watched {};
            nfds_t count = 0;
            // The process is always entry 0; the other two move with what is open, hence their
            // saved indexes.
            watched[count++] = { m_process->pidfd(), POLLIN, 0 };
            int stop_index = -1, err_index = -1;
            if (stop_fd >= 0) {
                stop_index = static_cast<int>(count);
                watched[count++] = { stop_fd, POLLIN, 0 };
            }
            // A pipe at its end would make each poll return at once, so it is left out after
            // read_stderr has closed it.
            if (m_stderr) {
                err_index = static_cast<int>(count);
                watched[count++] = { m_stderr.get(), POLLIN, 0 };
            }
            auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            int ready = ::poll(watched.data(), count, static_cast<int>(std::max<std::int64_t>(left, 0)));
            // An interrupted poll is not a failure: revents are still zero, so the loop goes round
            // again with the time that is left.
            if (ready < 0 && errno != EINTR)
                return {};
            // Any event counts, not just POLLIN: a hang-up without data must also reach read(),
            // which then sees the end and closes the pipe.
            if (err_index >= 0 && watched[static_cast<std::size_t>(err_index)].revents)
                read_stderr();
            Ready answer { (watched[0].revents & POLLIN) != 0,
                stop_index >= 0 && (watched[static_cast<std::size_t>(stop_index)].revents & POLLIN) != 0 };
            if (answer.exited || answer.stopped || (ready == 0 && left <= 0))
                return answer;
            if (Clock::now() >= deadline)
                return answer;
        }
    }

    // After the exit: the rest of standard error, within `limit`.
    bool drain_stderr(milliseconds limit)
    {
        // True means the pipe was closed, at its end or on a read error; false means that time ran
        // out or poll failed. The limit matters because another process that inherited the pipe
        // could hold it open after FFmpeg's exit.
        auto deadline = Clock::now() + limit;
        while (m_stderr) {
            auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd watched { m_stderr.get(), POLLIN, 0 };
            int ready = ::poll(&watched, 1, static_cast<int>(left));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0)
                read_stderr();
        }
        return true;
    }

    void close_stderr() { m_stderr.reset(); }

private:
    // One read for each poll event, so it does not block waiting for more. EINTR and EAGAIN leave
    // the pipe open for the next round; the end or another error closes it, which is how
    // stderr_open and drain_stderr learn of it.
    void read_stderr()
    {
        std::array<char, 8192> buffer {};
        ssize_t got = ::read(m_stderr.get(), buffer.data(), buffer.size());
        if (got > 0)
            m_reader.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            m_stderr.reset();
    }

    std::unique_ptr<platform::PipedChild> m_process;
    UniqueFd m_stderr;
    StderrReader& m_reader;
};

// Writes "q" and gives FFmpeg `wait` to exit; true when it did.
bool graceful_stop(Supervised& child, UniqueFd& stdin_pipe, milliseconds wait, std::int64_t recording_id, bool user_stop)
{
    // With no pipe there is no way to ask, so the caller has to kill.
    if (!stdin_pipe)
        return false;
    constexpr std::string_view QUIT = "q\n";
    bool written = ::write(stdin_pipe.get(), QUIT.data(), QUIT.size()) == static_cast<ssize_t>(QUIT.size());
    bool exited = false;
    if (written) {
        auto deadline = Clock::now() + wait;
        // The stop fd is not watched here: it may already be set and would end each wait at once.
        // The loop repeats because a wait can return early without an exit.
        while (!exited && Clock::now() < deadline)
            exited = child.wait(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()), -1).exited;
    }
    // Closed only after the wait, and on both outcomes.
    stdin_pipe.reset();
    if (!exited)
        return false;
    // The exit was already seen, so a zero wait is enough to collect the status. A non-zero code
    // still returns true, since nothing is left to kill.
    auto status = child.process().wait(milliseconds(0));
    bool clean = status && status->code == 0;
    if (!clean) {
        auto code = status && status->code ? fmt::format("{}", *status->code) : std::string("(signal)");
        logger()->warn("Recording #{} FFmpeg exited with non-zero code {} after graceful {}", recording_id, code,
            user_stop ? "cancel" : "stop");
    } else if (user_stop) {
        logger()->info("Recording #{} stopped gracefully via stdin 'q' on user cancellation", recording_id);
    } else {
        logger()->info("Recording #{} stopped gracefully via stdin 'q'", recording_id);
    }
    return true;
}

// The unlimited wait follows only a signal that was delivered; SIGKILL cannot be caught, so the
// process will end and can be reaped.
void kill_child(Supervised& child)
{
    child.close_stderr();
    if (child.process().signal(SIGKILL))
        (void)child.process().wait(std::nullopt);
}

std::int64_t end_time_of(const DvrSchedule& schedule)
{
    return schedule.scheduled_end + schedule.end_padding_sec;
}

}

// Runs on the caller's thread until the recording is over. A failure before the loop returns
// START_FAILED with an end time of 0; after that each result goes through the answer lambda.
SupervisionResult supervise_recording(RecordingManager& manager, const SupervisionInputs& inputs)
{
    const auto id = inputs.recording_id;
    const auto& timings = manager.timings();
    const auto& db = *manager.db();

    std::unique_ptr<platform::PipedChild> process;
    {
        // The lock covers only the lookup and the move. The handle stays in the map with an empty
        // process, which is how a second call notices that it was taken.
        std::lock_guard lock(manager.active_mutex());
        auto found = manager.active_recordings().find(inputs.schedule.id);
        if (found == manager.active_recordings().end())
            return { stop_reason::START_FAILED, std::string("Recording handle not found") };
        if (!found->second.process)
            return { stop_reason::START_FAILED, std::string("Recording process already taken") };
        process = std::move(found->second.process);
    }
    auto stderr_pipe = process->take_stderr();
    if (!stderr_pipe)
        return { stop_reason::START_FAILED, std::string("Failed to take stderr") };
    StderrReader reader(inputs.progress, id, inputs.seconds_before, inputs.bytes_before);
    Supervised child(std::move(process), std::move(stderr_pipe), reader);
    // Held until the stop, because graceful_stop writes its "q" here.
    auto stdin_pipe = child.process().take_stdin();

    std::int64_t end_time = 0;
    if (inputs.open_ended) {
        end_time = db.now() + OPEN_ENDED_SECONDS;
    } else if (auto row = get_schedule(db, inputs.schedule.id); row && row.value()) {
        // The stored row wins over inputs.schedule, which may be older. Only when it cannot be
        // read does the end become now plus the duration.
        end_time = end_time_of(*row.value());
    } else {
        end_time = db.now() + inputs.duration;
    }
    logger()->info("Recording #{} started, expected to end at timestamp: {} (duration: {}s)", id, end_time, inputs.duration);
    // Captures by reference, so each result carries the latest end_time and media seconds, not
    // those at the start.
    auto answer = [&](std::string_view reason, std::optional<std::string> error) {
        return SupervisionResult { reason, std::move(error), end_time, reader.seconds() };
    };

    // An end already past at the start is not one the loop stops at: FFmpeg's
    // own duration limit or a stop ends such a recording.
    bool end_time_active = end_time > db.now();
    Branch branch = Branch::Exit;
    while (true) {
        auto now = db.now();
        if (end_time_active && now >= end_time) {
            branch = Branch::EndTime;
            break;
        }
        // Wakes after 1 to 5 seconds, or sooner if end_check_max is smaller: 600 seconds before
        // the end the step is 5000 ms, 3 seconds before it 3000 ms. The last step thus lands close
        // to the end.
        auto step = end_time_active ? std::clamp<std::int64_t>(end_time - now, 1, 5) * 1000 : timings.end_check_max.count();
        step = std::min<std::int64_t>(step, timings.end_check_max.count());
        auto ready = child.wait(milliseconds(step), inputs.stop->fd());
        // Stop is checked before exit, so when both are ready the result says that the user
        // stopped it.
        if (ready.stopped) {
            branch = Branch::Stop;
            break;
        }
        if (ready.exited) {
            branch = Branch::Exit;
            break;
        }
        // A failed query or a missing row is only logged; the recording goes on with the end it
        // already knows.
        auto row = get_schedule(db, inputs.schedule.id);
        if (!row) {
            logger()->warn("Recording #{} failed to query updated schedule: {}", id, row.error().message);
        } else if (!row.value()) {
            logger()->warn("Recording #{} schedule record disappeared from database", id);
        } else if (row.value()->status == ScheduleStatus::Canceled) {
            // A cancel whose stop found no recording to stop yet, or one the
            // page stored itself.
            logger()->info("Recording #{} schedule was canceled", id);
            branch = Branch::Stop;
            break;
        } else if (end_time_active && row.value()->scheduled_end != 0) {
            // The new end is not acted on here. If it has already passed, the check at the top of
            // the next round stops the recording. A scheduled_end of 0 leaves the known end in
            // place.
            auto updated = end_time_of(*row.value());
            if (updated != end_time) {
                logger()->info("Recording #{} scheduled end time updated dynamically: {} -> {}", id, end_time, updated);
                end_time = updated;
            }
        }
    }

    switch (branch) {
    case Branch::Exit: {
        // The error text is still in the pipe after the exit, so it is drained before last_line
        // and text are used.
        bool complete = child.drain_stderr(timings.reader_finish_wait);
        auto status = child.process().wait(std::nullopt);
        if (!status)
            return answer(stop_reason::FFMPEG_ERROR, std::string("FFmpeg wait error: the process could not be reaped"));
        // Code 0 before the scheduled end means that FFmpeg finished by itself, which is reported
        // without an error.
        if (status->code == 0)
            return answer(stop_reason::STREAM_ENDED, std::nullopt);
        // After an incomplete drain the last kept line may not be the real cause, so a fixed note
        // takes its place.
        auto last = complete ? reader.last_line() : std::string("(stderr capture timed out or failed)");
        auto text = complete ? reader.text() : last;
        if (status->code) {
            logger()->error("[DVR Recorder] FFmpeg exited with code {} for recording #{}; full stderr:\n{}", *status->code, id, text);
            return answer(stop_reason::FFMPEG_ERROR, fmt::format("FFmpeg exited with code {}: {}", *status->code, last));
        }
        auto number = status->signal.value_or(0);
        logger()->error("[DVR Recorder] FFmpeg exited with signal {} for recording #{}; full stderr:\n{}", number, id, text);
        return answer(stop_reason::FFMPEG_ERROR, fmt::format("FFmpeg exited with signal {}: {}", number, last));
    }
    case Branch::Stop:
        logger()->info("Recording #{} cancelled by user, stopping FFmpeg gracefully...", id);
        if (!graceful_stop(child, stdin_pipe, timings.graceful_stop_wait, id, true))
            kill_child(child);
        return answer(stop_reason::STOPPED_BY_USER, std::string("Recording cancelled by user"));
    case Branch::EndTime:
        logger()->info("Recording #{} reached scheduled end time ({}). Stopping FFmpeg gracefully...", id, end_time);
        if (!graceful_stop(child, stdin_pipe, timings.graceful_stop_wait, id, false)) {
            logger()->warn("Recording #{} could not be stopped gracefully, killing process", id);
            kill_child(child);
        }
        return answer(stop_reason::COMPLETED, std::nullopt);
    }
    // Each case above returns; this only gives the function a value on every path.
    return answer(stop_reason::FFMPEG_ERROR, std::string("unknown error"));
}

}
