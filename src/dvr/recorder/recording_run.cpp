/*
 * Carries one recording from its schedule to its final database rows, on the calling thread. It
 * picks a stream address, adds a row for the output file, then spawns and supervises FFmpeg in a
 * loop that adds one part per turn. Meanwhile the handle in the manager's map is how
 * stop_recording and the list of active recordings reach the run, and one StopSignal cuts short
 * the waits for the page and between restarts. After the loop the parts are joined and judged, and
 * the rows, the after-recording work and the event follow.
 */
#include "core/log.h"
#include "dvr/logger.h"
#include "dvr/recorder/after_recording.h"
#include "dvr/recorder/command_line.h"
#include "dvr/recorder/recorder_shell.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/recorder/recording_parts.h"
#include "dvr/recorder/recordings_folder.h"
#include "dvr/recorder/stream_url_mask.h"
#include "dvr/recorder/supervision.h"
#include "dvr/recordings.h"
#include "dvr/settings.h"
#include "dvr/stream_resolver/stream_resolver.h"
#include "proxy/stream_relay.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <poll.h>
#include <signal.h>

#include <system_error>
#include <thread>

namespace kemra::dvr {

namespace {

using std::chrono::milliseconds;

constexpr const char* FFMPEG_MISSING = "FFmpeg is not available. Please install FFmpeg to use recording functionality.";
// This text is also a marker: run_recording compares error messages with it to tell a stop from a
// failure, so it has to be passed on unchanged.
constexpr const char* CANCELLED = "Recording cancelled by user";

RunResult failed(std::string message)
{
    return { RunOutcome::Failed, std::move(message) };
}

// Sleeps `duration` unless stopping is asked for first; false then.
bool wait_unless_stopped(const StopSignal& stop, milliseconds duration)
{
    pollfd watched { stop.fd(), POLLIN, 0 };
    // Only a full timeout gives 0; a stop makes the descriptor readable and ends the wait at once.
    return ::poll(&watched, 1, static_cast<int>(duration.count())) == 0;
}

bool is_catch_up(const DvrSchedule& schedule, std::string_view url, std::int64_t now)
{
    // An end of 0 means open-ended, which is never past. Otherwise a schedule whose end has gone
    // by can only be fetched from an archive.
    if (schedule.scheduled_end != 0 && now >= schedule.scheduled_end)
        return true;
    // For a programme still on air the address decides, by plain substring: one holding "utc="
    // anywhere counts as catch-up.
    for (std::string_view word : { "start=", "utc=", "replay", "timeshift" }) {
        if (url.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

// None means that the size could not be read, which callers can tell from an empty file; several
// of them turn it into 0.
std::optional<std::int64_t> size_of(const std::filesystem::path& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return static_cast<std::int64_t>(size);
}

struct PageAnswer {
    std::optional<std::string> url; // none: fall back to the resolver
};

// Asks the page for a fresh URL and waits for it: a Stalker channel's row is
// re-read until the page has stored a new URL or the limit has passed; for an
// HLS hint alone one wait is all (the page answers only Stalker channels).
Result<PageAnswer> ask_page_for_url(RecordingManager& manager, const DvrSchedule& schedule, bool stalker, const StopSignal& stop)
{
    const auto& timings = manager.timings();
    logger()->debug("[DVR Recorder] Stalker/HLS stream detected, requesting fresh URL from frontend");
    logger()->debug("[DVR Recorder] Emitting dvr:resolve_url_now event for schedule {}", schedule.id);
    // A failed emit is only logged: the wait still follows, and the resolver remains as a
    // fallback.
    auto emitted = manager.shell()->emit(DVR_RESOLVE_URL_NOW_EVENT, resolve_url_now_payload(schedule));
    logger()->debug("[DVR Recorder] Emit result: {}", emitted ? std::string("ok") : emitted.error().message);

    // With an HLS hint alone, step and limit are equal and the loop runs once. A Stalker channel
    // is read every 250 ms for up to 10000 ms by default, at most 40 times. Only the sleeps are
    // counted, not the time the reads take.
    auto step = stalker ? timings.stalker_poll_interval : timings.hls_resolve_wait;
    auto limit = stalker ? timings.stalker_poll_limit : timings.hls_resolve_wait;
    logger()->debug("[DVR Recorder] Waiting {}ms for frontend URL resolution...", limit.count());
    std::optional<DvrSchedule> row;
    for (milliseconds waited { 0 }; waited < limit; waited += step) {
        if (!wait_unless_stopped(stop, step))
            return Error { CANCELLED };
        // A failed read and a row that is gone both end the search with an error; neither falls
        // back to the resolver.
        row = KEMRA_TRY(get_schedule(*manager.db(), schedule.id));
        if (!row)
            return Error { "Schedule disappeared" };
        // Fresh means different from the address in the schedule passed in, so the caller has to
        // pass the newest row it knows for the comparison to mean anything.
        bool fresh = row->stream_url && !row->stream_url->empty() && row->stream_url != schedule.stream_url;
        if (!stalker || fresh)
            break;
    }
    // The row's address is taken even if it did not change: with an HLS hint one look is enough,
    // and after the limit a Stalker channel's last stored one is used.
    if (row && row->stream_url && !row->stream_url->empty()) {
        logger()->debug("[DVR Recorder] Got updated URL from frontend: {}", mask_stream_url(*row->stream_url));
        return PageAnswer { row->stream_url };
    }
    logger()->debug("[DVR Recorder] WARNING: Frontend didn't update URL, falling back to resolver");
    return PageAnswer {};
}

Result<std::string> choose_stream_url(RecordingManager& manager, const DvrSchedule& schedule, const StopSignal& stop)
{
    // The hint comes from the address in the schedule, while the Stalker test looks at the one
    // stored for the channel; either is enough to ask the page.
    bool hls_hint = schedule.stream_url && schedule.stream_url->find(".m3u8") != std::string::npos;
    auto stored = KEMRA_TRY(find_stored_stream_url(*manager.db(), schedule.channel_id));
    bool stalker = is_stalker_url(stored);
    bool needs_resolution = hls_hint || stalker;
    logger()->debug("[DVR Recorder] Channel {}: hls_url_hint={}, is_stalker={}, needs_resolution={}", schedule.channel_id,
        hls_hint, stalker, needs_resolution);
    if (needs_resolution) {
        auto answer = KEMRA_TRY(ask_page_for_url(manager, schedule, stalker, stop));
        if (answer.url)
            return std::move(*answer.url);
    } else {
        logger()->debug("[DVR Recorder] Non-Stalker stream, using normal resolution");
    }
    // Reached without asking the page, or when the page left no address in the row.
    return resolve_stream_url(schedule, *manager.db());
}

void start_after_recording(void (*task)(AfterRecordingInputs), AfterRecordingInputs inputs)
{
    // Detached, so the work can outlast the run and hold up neither its result nor the thread.
    // That is why the inputs are moved into the thread and not referred to.
    std::thread([task, inputs = std::move(inputs)]() mutable { task(std::move(inputs)); }).detach();
}

RunResult cancelled()
{
    return { RunOutcome::Cancelled, CANCELLED };
}

// Only the reason and the error are set here. The loop therefore keeps its own end_time and does
// not read one from this result.
SupervisionResult user_stop()
{
    return { stop_reason::STOPPED_BY_USER, std::string(CANCELLED) };
}

// The only two endings that a restart may follow; a user's stop, a reached end or a failed start
// is final.
bool ended_by_itself(const SupervisionResult& part)
{
    return part.stop_reason == stop_reason::STREAM_ENDED || part.stop_reason == stop_reason::FFMPEG_ERROR;
}

std::chrono::milliseconds restart_wait(const RecorderTimings& timings, int restarts)
{
    if (timings.restart_backoff.empty())
        return milliseconds(0);
    // The index stops at the last entry: with the default waits of 1, 2, 4 and 8 s, restart 0
    // waits 1 s, restart 3 waits 8 s and so does each one after it.
    auto index = std::min<std::size_t>(static_cast<std::size_t>(restarts), timings.restart_backoff.size() - 1);
    return timings.restart_backoff[index];
}

}

RunResult RecordingManager::run_recording(const DvrSchedule& schedule, std::stop_token stop_token)
{
    auto& db = *m_db;
    auto stop = std::make_shared<StopSignal>();
    // Turns a request on the token into the signal that the waits watch. If the request came
    // before this line, the callback runs right here in the constructor.
    std::stop_callback on_stop(stop_token, [stop] { stop->fire(); });

    // Asked at each run because the manager is created even when no FFmpeg was found.
    if (!ffmpeg_available(m_ffmpeg_path))
        return failed(FFMPEG_MISSING);

    auto chosen = choose_stream_url(*this, schedule, *stop);
    if (!chosen)
        return chosen.error().message == CANCELLED ? cancelled() : failed(chosen.error().message);
    auto url = chosen.release_value();
    if (auto supported = check_stream_url(url); !supported)
        return failed(supported.error().message);
    // FFmpeg's command line shows a loopback address instead, for as long as this run lasts.
    auto input = proxy::relay_child_url(m_shell->stream_relay().get(), url);
    if (!input)
        return failed(input.error().message);
    logger()->debug("[DVR Recorder] Recording '{}' using URL: {}", schedule.program_title, mask_stream_url(url));
    logger()->debug("[DVR Recorder] Schedule ID: {}, Channel ID: {}", schedule.id, schedule.channel_id);
    logger()->debug("[DVR Recorder] Stored stream_url in schedule: {}",
        schedule.stream_url ? mask_stream_url(*schedule.stream_url) : std::string("None"));
    logger()->debug("Resolved stream URL for {}", schedule.program_title);

    // Found once: the after-recording work goes to the folder the file is in.
    auto found_folder = get_storage_dir(db, m_default_storage_dir);
    if (!found_folder)
        return failed(found_folder.error().message);
    const auto folder = found_folder.release_value();
    std::error_code folder_error;
    std::filesystem::create_directories(folder, folder_error);

    std::string channel_name = schedule.channel_name;
    // The channel's present name is preferred; the one saved in the schedule serves when the
    // channel is gone or cannot be read.
    if (auto channel = get_channel(db, schedule.channel_id); channel && channel.value())
        channel_name = channel.value()->name;
    auto output = build_recording_path(db, folder, schedule, channel_name);
    const bool open_ended = schedule.scheduled_end == 0;
    const auto duration = recording_duration(schedule);

    // Up to here a failure leaves no row behind. From here on each early return first tries to
    // write a final status, as a row left in status recording would be closed only when the next
    // manager is created.
    auto added = add_recording(db,
        { schedule.id, output.full_path.string(), output.file_name, channel_name, schedule.program_title,
            schedule.scheduled_start, schedule.scheduled_end });
    if (!added)
        return failed(added.error().message);
    const auto recording_id = added.value();
    logger()->info("Recording #{}: {} ({} seconds)", recording_id, output.file_name, duration);
    queue_event(DvrEvent::started(schedule, recording_id));

    // The command line.
    RecordingCommandInputs inputs;
    inputs.ffmpeg_path = m_ffmpeg_path;
    // FFmpeg is given the relay's address, while url keeps the real one for classifying, comparing
    // and the masked log lines.
    inputs.stream_url = input.value().url();
    inputs.catch_up = is_catch_up(schedule, url, db.now());
    inputs.user_agent = resolve_user_agent(*m_shell, schedule.source_id);
    logger()->info("[DVR Recorder] Using User-Agent for schedule #{} (source '{}'): {}", schedule.id, schedule.source_id,
        inputs.user_agent);
    // Settings that cannot be read do not stop a recording; the defaults apply.
    auto settings = get_settings(db).value_or(DvrSettings {});
    inputs.classification = classify_stream(url, inputs.user_agent, m_timings.stream_probe_timeout);
    inputs.reconnect_strategy = parse_reconnect_strategy(settings.reconnect_strategy);
    bool hls = inputs.classification.stream_type == StreamType::Hls;
    bool http = url.starts_with("http://") || url.starts_with("https://");
    // These flags are only for the log lines below; the command itself is built from inputs, which
    // carries the strategy.
    auto reconnect = http ? build_reconnect_args(inputs.reconnect_strategy, hls, inputs.catch_up) : std::vector<std::string>();
    auto classification_text = format_stream_classification(inputs.classification);
    auto strategy_name = reconnect_strategy_name(inputs.reconnect_strategy);
    logger()->info("[DVR Recorder] #{} (schedule #{}, '{}') stream: {} | catchup: {} | reconnect: {} [{}] | url: {}",
        recording_id, schedule.id, channel_name, classification_text, inputs.catch_up, strategy_name,
        fmt::join(reconnect, " "), mask_stream_url(url));
    if (inputs.classification.reason == ClassificationReason::ProbeFailed)
        logger()->warn("[DVR Recorder] #{} could not be classified ({}); recording it as a continuous non-HLS stream. If "
                       "it is empty, stops early, or fails with HTTP errors, this guess is why: the reconnect and HLS "
                       "flags for it were chosen for a direct stream.",
            recording_id, inputs.classification.detail);
    logger()->debug("[DVR Recorder] Stream type: {} ({})", hls ? "HLS (playlist)" : "Direct", classification_text);
    logger()->debug("[DVR Recorder] Reconnect strategy: {} (hls={}, catchup={}, flags: {})", strategy_name, hls,
        inputs.catch_up, fmt::join(reconnect, " "));
    // Stored for information only, so a failure is logged and the recording goes on.
    if (auto stored = update_stream_info(db, recording_id, stream_type_text(inputs.classification.stream_type), strategy_name);
        !stored)
        logger()->error("[DVR Recorder] Could not store stream info for recording #{}: {}", recording_id, stored.error().message);
    inputs.extra_input_args = parse_extra_ffmpeg_args("extra_input_args", settings.extra_input_args);
    inputs.extra_output_args = parse_extra_ffmpeg_args("extra_output_args", settings.extra_output_args);
    inputs.allow_permissive_hls_extensions = settings.allow_permissive_hls_extensions;
    inputs.scheduled_start = schedule.scheduled_start;
    inputs.scheduled_end = schedule.scheduled_end;
    inputs.start_padding_sec = schedule.start_padding_sec;
    inputs.end_padding_sec = schedule.end_padding_sec;

    // A cancel that came while the address was being resolved found no
    // handle to stop: it shows only in the schedule's status.
    if (auto current = get_schedule(db, schedule.id); current && current.value()
        && current.value()->status == ScheduleStatus::Canceled) {
        (void)update_recording_status(db, recording_id, RecordingStatus::Failed, 0, std::string(CANCELLED),
            std::string(stop_reason::STOPPED_BY_USER));
        // Nothing has been written yet, so the row was closed as failed with 0 bytes and not as
        // partial.
        queue_event(DvrEvent::failed(schedule, CANCELLED));
        return cancelled();
    }

    // A live recording with an end is restarted when FFmpeg ends early: each
    // FFmpeg writes a part of its own, joined once the span is over.
    const bool restartable = !open_ended && !inputs.catch_up;
    // Shared by all parts, the handle and the supervision, so the page sees one running count and
    // not one that starts again with each FFmpeg.
    auto progress = std::make_shared<ProgressCells>();
    std::vector<RecordingPart> parts;
    SupervisionResult last;
    // The end includes the padding: a scheduled end of 7200 with 300 s of padding gives 7500. 0
    // stands for no end.
    std::int64_t end_time = open_ended ? 0 : schedule.scheduled_end + schedule.end_padding_sec;
    std::int64_t run_start_unix = 0;
    std::chrono::steady_clock::time_point run_start;
    for (int restarts = 0;; ++restarts) {
        // The first FFmpeg writes straight to the recording's own file; the second gets number 2,
        // and so on.
        auto part_path = parts.empty() ? output.full_path : recording_part_path(db, output.full_path, parts.size() + 1);
        inputs.output_path = part_path;
        // Renewed for each part, so that the command is built for the present moment and not for
        // the first start.
        inputs.started_at = db.now();

        // Spawn from this thread: FFmpeg's parent-death signal follows it.
        const auto part_start = std::chrono::steady_clock::now();
        if (parts.empty()) {
            // Set once, on the first turn: the end of each part and the total time are measured
            // from this start.
            run_start = part_start;
            run_start_unix = inputs.started_at;
        }
        platform::ChildOptions child;
        child.argv = build_recording_command(inputs);
        child.environment = m_environment ? *m_environment : m_shell->child_environment();
        child.parent_death_signal = SIGTERM;
        auto spawned = platform::PipedChild::spawn(child);
        if (!spawned) {
            logger()->error("[DVR Recorder] #{} failed to start FFmpeg (stream: {}; reconnect: {}; url: {}): {}", recording_id,
                format_stream_classification(inputs.classification), strategy_name, mask_stream_url(url),
                "Failed to spawn FFmpeg");
            // With no part yet the whole run has failed. Later on, the parts already recorded are
            // kept and the code goes on to join them.
            if (parts.empty()) {
                (void)update_recording_status(db, recording_id, RecordingStatus::Failed, 0,
                    std::string("Failed to spawn FFmpeg"), std::string(stop_reason::START_FAILED));
                return failed("Failed to spawn FFmpeg");
            }
            last = { stop_reason::START_FAILED, std::string("Failed to spawn FFmpeg"), end_time, 0 };
            break;
        }

        std::unique_ptr<platform::PipedChild> orphan;
        {
            std::lock_guard lock(m_active_mutex);
            auto found = m_active.find(schedule.id);
            // The handle is stored once and stays in the map between parts, so a stop that comes
            // during a restart wait still finds its sender.
            if (parts.empty()) {
                RecordingHandle handle;
                handle.schedule = schedule;
                handle.process = spawned.release_value();
                handle.file_path = output.full_path;
                handle.started_at = part_start;
                handle.stop_tx = std::make_shared<StopSender>(stop);
                handle.progress = progress;
                handle.recording_id = recording_id;
                m_active.insert_or_assign(schedule.id, std::move(handle));
            } else if (found != m_active.end() && found->second.recording_id == recording_id) {
                // The id is compared because another run of the same schedule may have replaced
                // the handle; its process must not be overwritten.
                found->second.process = spawned.release_value();
            } else {
                orphan = spawned.release_value(); // the handle went, and with it the stop
            }
        }
        if (orphan) {
            // Killed after the lock is released, since waiting for the child can block and others
            // need the map.
            if (orphan->signal(SIGKILL))
                (void)orphan->wait(std::nullopt);
            // Nobody measured what this FFmpeg wrote, so it counts for 0 seconds of coverage,
            // though its bytes can still be joined.
            parts.push_back({ part_path, size_of(part_path).value_or(0), 0, static_cast<double>(db.now()) });
            last = user_stop();
            break;
        }

        SupervisionInputs watched { schedule, recording_id, duration, open_ended, stop, progress };
        // Each FFmpeg counts from zero, so the supervision is told the totals of the parts before
        // it.
        watched.seconds_before = progress->seconds;
        watched.bytes_before = progress->bytes;
        last = supervise_recording(*this, watched);
        // A stop that killed this FFmpeg before the supervision could take it.
        if (last.stop_reason == stop_reason::START_FAILED && !parts.empty() && stop->requested())
            last = user_stop();
        auto part_end = std::chrono::steady_clock::now();
        double wall = std::chrono::duration<double>(part_end - part_start).count();
        // The end is the Unix time of the first start plus the steady clock's elapsed time, so
        // setting the system clock during a run does not shift the parts. A run begun at 1000
        // whose part ends 605.5 s later gives 1605.5.
        RecordingPart part { part_path, size_of(part_path).value_or(0), last.media_seconds,
            static_cast<double>(run_start_unix) + std::chrono::duration<double>(part_end - run_start).count() };
        // A live stream cannot hold more of the programme than the time it ran.
        if (restartable)
            part.seconds = std::min(part.seconds, wall);
        parts.push_back(part);
        // Takes over the end the supervision worked with, so the time left and the span below are
        // measured against the same one.
        if (!open_ended)
            end_time = last.end_time;

        if (!restartable || !ended_by_itself(last))
            break;
        auto left = end_time - db.now();
        // With 10 s or less to go, the rest lies within the tolerance and another part is not
        // worth starting. With the default of 10 restarts, at most 11 FFmpegs run.
        if (left <= COVERAGE_TOLERANCE_SEC || restarts >= m_timings.max_restarts)
            break;
        // Never waits past the end. The default waits are shorter than the time left at this
        // point, so the cap matters only for longer ones.
        auto wait = std::min<milliseconds>(restart_wait(m_timings, restarts), std::chrono::seconds(left));
        logger()->warn("[DVR Recorder] #{} FFmpeg ended {} s before the end ({}); starting it again in {} ms ({} of {})",
            recording_id, left, last.error.value_or("the stream ended"), wait.count(), restarts + 1, m_timings.max_restarts);
        if (!wait_unless_stopped(*stop, wait)) {
            last = user_stop();
            break;
        }

        // A fresh address: tokens in the old one may have expired.
        auto row = get_schedule(db, schedule.id);
        // A row that is gone changes nothing: the run goes on with the address and end it has.
        // Only a failed read is logged.
        if (row && row.value()) {
            const auto& current = *row.value();
            if (current.status == ScheduleStatus::Canceled) {
                last = user_stop();
                break;
            }
            // An end of 0 is ignored, because the time left and the span need a real one; the
            // former end stays in force.
            if (current.scheduled_end != 0) {
                inputs.scheduled_end = current.scheduled_end;
                inputs.end_padding_sec = current.end_padding_sec;
                end_time = current.scheduled_end + current.end_padding_sec;
            }
            // The row just read is passed, not the original schedule, so an address counts as
            // fresh only if it differs from the latest stored one.
            auto fresh = choose_stream_url(*this, current, *stop);
            if (!fresh && fresh.error().message == CANCELLED) {
                last = user_stop();
                break;
            }
            if (!fresh)
                logger()->warn("[DVR Recorder] #{} could not resolve the stream again ({}); keeping its address", recording_id,
                    fresh.error().message);
            else if (auto relayed = proxy::relay_child_url(m_shell->stream_relay().get(), fresh.value());
                     fresh.value() != url && check_stream_url(fresh.value()) && relayed) {
                // Switched only when the address is new, supported and accepted by the relay;
                // otherwise the old one is tried again. The former relay address is let go here,
                // after the FFmpeg that read it has ended. The stream is classified anew, while
                // the user agent and the reconnect strategy stay.
                url = fresh.release_value();
                input = relayed.release_value();
                inputs.stream_url = input.value().url();
                inputs.classification = classify_stream(url, inputs.user_agent, m_timings.stream_probe_timeout);
                logger()->info("[DVR Recorder] #{} continues from {} (stream: {})", recording_id,
                    mask_stream_url(url), format_stream_classification(inputs.classification));
            }
        } else if (!row) {
            logger()->warn("[DVR Recorder] #{} could not re-read its schedule ({}); keeping its address", recording_id,
                row.error().message);
        }
        // Checked a second time because resolving takes a while: with 15 s left before and 10 s
        // spent waiting for the page, only 5 remain.
        if (end_time - db.now() <= COVERAGE_TOLERANCE_SEC)
            break;
    }

    {
        std::lock_guard lock(m_active_mutex);
        // The id is compared again, so a handle that a newer run stored for this schedule stays.
        if (auto found = m_active.find(schedule.id); found != m_active.end() && found->second.recording_id == recording_id)
            m_active.erase(found);
    }
    auto joined = join_recording_parts(m_ffmpeg_path, parts, output.full_path);
    // Read after the join, so it is the size of the finished file and not of the first part.
    auto size = size_of(output.full_path);

    RecordingEnding ending { last.stop_reason, last.error, std::nullopt, inputs.catch_up, size.value_or(0) };
    if (restartable) {
        // From the padded start, or the later start of the first FFmpeg, to the padded end.
        auto padded_start = static_cast<double>(inputs.scheduled_start - inputs.start_padding_sec);
        // With a start of 10000 and 60 s of padding the span begins at 9940. If the first FFmpeg
        // started only at 9950 it begins there, so a late start does not count as missing.
        ending.span = RecordingSpan { std::max(static_cast<double>(run_start_unix), padded_start), static_cast<double>(end_time) };
    }
    auto final_row = final_row_of(ending, joined);

    const auto& reason = final_row.stop_reason;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - run_start).count();
    logger()->info("[DVR Recorder] #{} finished after {}s in {} part(s): {} (stream: {}; reconnect: {}; catchup: {}){}",
        recording_id, seconds, parts.size(), reason, classification_text, strategy_name, inputs.catch_up,
        final_row.error ? fmt::format(" \u2014 {}", *final_row.error) : std::string());
    if (final_row.covered_sec) {
        // A failure here is only logged; the status written below matters more and is still
        // attempted.
        if (auto written = update_covered_seconds(db, recording_id, *final_row.covered_sec); !written)
            logger()->error("[DVR Recorder] Could not store the covered seconds of recording #{}: {}", recording_id,
                written.error().message);
    }

    AfterRecordingInputs after { schedule, m_shell, m_ffmpeg_path, output.full_path.string(), folder.string(), m_db,
        recording_id, m_conversions };
    if (final_row.error) {
        const auto& message = *final_row.error;
        logger()->error("Recording #{} failed: {}", recording_id, message);
        // Whatever reached the file makes the recording partial; without data it has failed.
        auto status = size.value_or(0) > 0 ? RecordingStatus::Partial : RecordingStatus::Failed;
        if (auto written = update_recording_status(db, recording_id, status, size.value_or(0), message, reason); !written)
            return failed(written.error().message);
        bool stopped = reason == stop_reason::STOPPED_BY_USER;
        // A stop the user asked for is not a failure of the schedule; a
        // status someone else wrote meanwhile stays.
        if (stopped) {
            // Changes the status only if it is still recording. For any other failure the schedule
            // is left alone here, and the result tells the caller.
            if (auto canceled = change_schedule_status(db, schedule.id, ScheduleStatus::Recording, ScheduleStatus::Canceled);
                !canceled)
                return failed(canceled.error().message);
        }
        // Only a file with data gives the follow-up work something to do.
        if (status == RecordingStatus::Partial)
            start_after_recording(finish_partial_recording, std::move(after));
        queue_event(DvrEvent::failed(schedule, message));
        return stopped ? RunResult { RunOutcome::Cancelled, message } : failed(message);
    }

    logger()->info("Recording #{} completed successfully ({})", recording_id, reason);
    if (auto written = update_recording_status(db, recording_id, RecordingStatus::Completed, size, std::nullopt, reason); !written)
        return failed(written.error().message);
    // Only a schedule still recording: a cancel that landed meanwhile stays one.
    auto marked = change_schedule_status(db, schedule.id, ScheduleStatus::Recording, ScheduleStatus::Completed);
    if (!marked)
        return failed(marked.error().message);
    if (!marked.value())
        logger()->info("Schedule {} is no longer recording; its status stays", schedule.id);
    start_after_recording(finish_completed_recording, std::move(after));
    // Queued last, so the rows already hold their final status when the page hears of it.
    queue_event(DvrEvent::completed(schedule, recording_id));
    return { RunOutcome::Completed, {} };
}

}
