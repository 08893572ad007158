#include "core/log.h"
#include "dvr/recorder/after_recording.h"
#include "dvr/recorder/command_line.h"
#include "dvr/recorder/recorder_shell.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/recorder/recordings_folder.h"
#include "dvr/recorder/stream_url_mask.h"
#include "dvr/recorder/supervision.h"
#include "dvr/recordings.h"
#include "dvr/settings.h"
#include "dvr/stream_resolver/stream_resolver.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <poll.h>
#include <signal.h>

#include <system_error>
#include <thread>

namespace kemra::dvr {

namespace {

using std::chrono::milliseconds;

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::dvr");
}

constexpr const char* FFMPEG_MISSING = "FFmpeg is not available. Please install FFmpeg to use recording functionality.";
constexpr const char* CANCELLED = "Recording cancelled by user";

RunResult failed(std::string message)
{
    return { RunOutcome::Failed, std::move(message) };
}

// Sleeps `duration` unless stopping is asked for first; false then.
bool wait_unless_stopped(const StopSignal& stop, milliseconds duration)
{
    pollfd watched { stop.fd(), POLLIN, 0 };
    return ::poll(&watched, 1, static_cast<int>(duration.count())) == 0;
}

bool is_catch_up(const DvrSchedule& schedule, std::string_view url, std::int64_t now)
{
    if (schedule.scheduled_end != 0 && now >= schedule.scheduled_end)
        return true;
    for (std::string_view word : { "start=", "utc=", "replay", "timeshift" }) {
        if (url.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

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
    auto emitted = manager.shell()->emit(DVR_RESOLVE_URL_NOW_EVENT, resolve_url_now_payload(schedule));
    logger()->debug("[DVR Recorder] Emit result: {}", emitted ? std::string("ok") : emitted.error().message);

    auto step = stalker ? timings.stalker_poll_interval : timings.hls_resolve_wait;
    auto limit = stalker ? timings.stalker_poll_limit : timings.hls_resolve_wait;
    logger()->debug("[DVR Recorder] Waiting {}ms for frontend URL resolution...", limit.count());
    std::optional<DvrSchedule> row;
    for (milliseconds waited { 0 }; waited < limit; waited += step) {
        if (!wait_unless_stopped(stop, step))
            return Error { CANCELLED };
        row = KEMRA_TRY(get_schedule(*manager.db(), schedule.id));
        if (!row)
            return Error { "Schedule disappeared" };
        bool fresh = row->stream_url && !row->stream_url->empty() && row->stream_url != schedule.stream_url;
        if (!stalker || fresh)
            break;
    }
    if (row && row->stream_url && !row->stream_url->empty()) {
        logger()->debug("[DVR Recorder] Got updated URL from frontend: {}", mask_stream_url(*row->stream_url));
        return PageAnswer { row->stream_url };
    }
    logger()->debug("[DVR Recorder] WARNING: Frontend didn't update URL, falling back to resolver");
    return PageAnswer {};
}

Result<std::string> choose_stream_url(RecordingManager& manager, const DvrSchedule& schedule, const StopSignal& stop)
{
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
    return resolve_stream_url(schedule, *manager.db());
}

void start_after_recording(void (*task)(AfterRecordingInputs), AfterRecordingInputs inputs)
{
    std::thread([task, inputs = std::move(inputs)]() mutable { task(std::move(inputs)); }).detach();
}

}

RunResult RecordingManager::run_recording(const DvrSchedule& schedule, std::stop_token stop_token)
{
    auto& db = *m_db;
    auto stop = std::make_shared<StopSignal>();
    std::stop_callback on_stop(stop_token, [stop] { stop->fire(); });

    if (!ffmpeg_available(m_ffmpeg_path))
        return failed(FFMPEG_MISSING);

    auto chosen = choose_stream_url(*this, schedule, *stop);
    if (!chosen)
        return chosen.error().message == CANCELLED ? RunResult { RunOutcome::Cancelled, CANCELLED }
                                                   : failed(chosen.error().message);
    auto url = chosen.release_value();
    if (auto supported = check_stream_url(url); !supported)
        return failed(supported.error().message);
    logger()->debug("[DVR Recorder] Recording '{}' using URL: {}", schedule.program_title, mask_stream_url(url));
    logger()->debug("[DVR Recorder] Schedule ID: {}, Channel ID: {}", schedule.id, schedule.channel_id);
    logger()->debug("[DVR Recorder] Stored stream_url in schedule: {}",
        schedule.stream_url ? mask_stream_url(*schedule.stream_url) : std::string("None"));
    logger()->debug("Resolved stream URL for {}", schedule.program_title);

    auto folder = get_storage_dir(db, m_default_storage_dir);
    if (!folder)
        return failed(folder.error().message);
    std::error_code folder_error;
    std::filesystem::create_directories(folder.value(), folder_error);

    std::string channel_name = schedule.channel_name;
    if (auto channel = get_channel(db, schedule.channel_id); channel && channel.value())
        channel_name = channel.value()->name;
    auto output = build_recording_path(db, folder.value(), schedule, channel_name);
    const bool open_ended = schedule.scheduled_end == 0;
    const auto duration = recording_duration(schedule);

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
    inputs.stream_url = url;
    inputs.catch_up = is_catch_up(schedule, url, db.now());
    inputs.user_agent = resolve_user_agent(*m_shell, schedule.source_id);
    logger()->info("[DVR Recorder] Using User-Agent for schedule #{} (source '{}'): {}", schedule.id, schedule.source_id,
        inputs.user_agent);
    auto settings = get_settings(db).value_or(DvrSettings {});
    inputs.classification = classify_stream(url, inputs.user_agent, m_timings.stream_probe_timeout);
    inputs.reconnect_strategy = parse_reconnect_strategy(settings.reconnect_strategy);
    bool hls = inputs.classification.stream_type == StreamType::Hls;
    bool http = url.starts_with("http://") || url.starts_with("https://");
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
    inputs.output_path = output.full_path;

    // A cancel that came while the address was being resolved found no
    // handle to stop: it shows only in the schedule's status.
    if (auto current = get_schedule(db, schedule.id); current && current.value()
        && current.value()->status == ScheduleStatus::Canceled) {
        (void)update_recording_status(db, recording_id, RecordingStatus::Failed, 0, std::string(CANCELLED),
            std::string(stop_reason::STOPPED_BY_USER));
        queue_event(DvrEvent::failed(schedule, CANCELLED));
        return RunResult { RunOutcome::Cancelled, CANCELLED };
    }

    // Spawn from this thread: FFmpeg's parent-death signal follows it.
    const auto run_start = std::chrono::steady_clock::now();
    platform::ChildOptions child;
    child.argv = build_recording_command(inputs);
    child.environment = m_environment ? *m_environment : m_shell->child_environment();
    child.parent_death_signal = SIGTERM;
    auto spawned = platform::PipedChild::spawn(child);
    if (!spawned) {
        logger()->error("[DVR Recorder] #{} failed to start FFmpeg (stream: {}; reconnect: {}; url: {}): {}", recording_id,
            classification_text, strategy_name, mask_stream_url(url), "Failed to spawn FFmpeg");
        (void)update_recording_status(db, recording_id, RecordingStatus::Failed, 0, std::string("Failed to spawn FFmpeg"),
            std::string(stop_reason::START_FAILED));
        return failed("Failed to spawn FFmpeg");
    }

    auto progress = std::make_shared<ProgressCells>();
    {
        RecordingHandle handle;
        handle.schedule = schedule;
        handle.process = spawned.release_value();
        handle.file_path = output.full_path;
        handle.started_at = std::chrono::steady_clock::now();
        handle.stop_tx = std::make_shared<StopSender>(stop);
        handle.progress = progress;
        handle.recording_id = recording_id;
        std::lock_guard lock(m_active_mutex);
        m_active.insert_or_assign(schedule.id, std::move(handle));
    }

    auto supervised = supervise_recording(*this, { schedule, recording_id, duration, open_ended, stop, progress });

    {
        std::lock_guard lock(m_active_mutex);
        if (auto found = m_active.find(schedule.id); found != m_active.end() && found->second.recording_id == recording_id)
            m_active.erase(found);
    }
    std::string reason(supervised.stop_reason);
    if (reason == stop_reason::STREAM_ENDED && inputs.catch_up)
        reason = stop_reason::COMPLETED;
    auto size = size_of(output.full_path);
    // FFmpeg that ends without an error but wrote nothing did not record.
    if (!supervised.error && size.value_or(0) == 0)
        supervised.error = "Recording produced no data";
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - run_start).count();
    logger()->info("[DVR Recorder] #{} finished after {}s: {} (stream: {}; reconnect: {}; catchup: {}){}", recording_id,
        seconds, reason, classification_text, strategy_name, inputs.catch_up,
        supervised.error ? fmt::format(" \u2014 {}", *supervised.error) : std::string());

    AfterRecordingInputs after { schedule, m_shell, m_ffmpeg_path, output.full_path.string(), {}, m_db, recording_id, m_conversions };
    if (supervised.error) {
        const auto& message = *supervised.error;
        logger()->error("Recording #{} failed: {}", recording_id, message);
        auto status = size.value_or(0) > 0 ? RecordingStatus::Partial : RecordingStatus::Failed;
        if (auto written = update_recording_status(db, recording_id, status, size.value_or(0), message, reason); !written)
            return failed(written.error().message);
        bool user_stop = reason == stop_reason::STOPPED_BY_USER;
        // A stop the user asked for is not a failure of the schedule.
        if (user_stop) {
            if (auto canceled = update_schedule_status(db, schedule.id, ScheduleStatus::Canceled); !canceled)
                return failed(canceled.error().message);
        }
        if (status == RecordingStatus::Partial) {
            auto folder_now = get_storage_dir(db, m_default_storage_dir);
            if (!folder_now)
                return failed(folder_now.error().message);
            after.recordings_folder = folder_now.value().string();
            start_after_recording(finish_partial_recording, std::move(after));
        }
        queue_event(DvrEvent::failed(schedule, message));
        return user_stop ? RunResult { RunOutcome::Cancelled, message } : failed(message);
    }

    logger()->info("Recording #{} completed successfully ({})", recording_id, reason);
    if (auto written = update_recording_status(db, recording_id, RecordingStatus::Completed, size, std::nullopt, reason); !written)
        return failed(written.error().message);
    if (auto marked = update_schedule_status(db, schedule.id, ScheduleStatus::Completed); !marked)
        return failed(marked.error().message);
    auto folder_now = get_storage_dir(db, m_default_storage_dir);
    if (!folder_now)
        return failed(folder_now.error().message);
    after.recordings_folder = folder_now.value().string();
    start_after_recording(finish_completed_recording, std::move(after));
    queue_event(DvrEvent::completed(schedule, recording_id));
    return { RunOutcome::Completed, {} };
}

}
