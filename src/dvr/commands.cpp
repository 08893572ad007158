/*
 * Binds the recorder's command names to handlers that read arguments, call the database, scheduler
 * or recording manager, and answer JSON. Apart from init_dvr_command, each handler first fetches
 * the shared DvrState. Arguments are read before anything is changed, so a missing or malformed
 * one ends the command without effect. Commands with nothing to report answer null. The playing
 * stream is shared between handlers: update_playing_stream_command replaces it under an exclusive
 * lock, and check_schedule_conflicts_command reads it under a shared one.
 */
#include "dvr/commands.h"

#include "core/log.h"
#include "dvr/conflicts.h"
#include "dvr/dvr_state.h"
#include "dvr/logger.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/scheduler/scheduler.h"
#include "dvr/init.h"
#include "dvr/recorder/convert_recording.h"
#include "dvr/recorder/recordings_folder.h"
#include "dvr/recorder/stream_url_mask.h"
#include "dvr/recording_files.h"
#include "dvr/recordings.h"
#include "dvr/schedules.h"

#include <mutex>
#include <shared_mutex>

namespace kemra::dvr {

namespace {

// The phrase of a failed command and the underlying error's own message.
Error failed(std::string_view phrase, const Error& error)
{
    // With the phrase "Failed to get schedule" and the message "locked", the caller sees "Failed
    // to get schedule: locked".
    return Error::format("{}: {}", phrase, error.message);
}

// The handler holds its own shared_ptr, so the state lives at least until the command returns.
Result<std::shared_ptr<DvrState>> dvr_state(shell::CommandContext& ctx)
{
    return ctx.state<DvrState>("state");
}

// Reads one field inside the "request" object. A missing key and a value of the wrong type both
// come back as an invalid-arguments error that names the field, so the caller can tell which one
// to mend.
template <typename T>
Result<T> request_field(const shell::CommandContext& ctx, const Json& request, std::string_view key)
{
    auto found = request.find(key);
    if (found == request.end())
        return Error::format(fmt::runtime(shell::texts::INVALID_ARGS), "request", ctx.command(), fmt::format("missing field `{}`", key));
    auto value = decode_json<T>(*found);
    if (!value)
        return Error::format(fmt::runtime(shell::texts::INVALID_ARGS), "request", ctx.command(), fmt::format("`{}`: {}", key, value.error().message));
    return value;
}

// An absent key and an explicit null both answer an empty optional. A value that is present but of
// the wrong type is still an error, so it is not silently replaced by a default.
template <typename T>
Result<std::optional<T>> optional_request_field(const shell::CommandContext& ctx, const Json& request, std::string_view key)
{
    auto found = request.find(key);
    if (found == request.end() || found->is_null())
        return std::optional<T>();
    // The presence test is done, so request_field can fail here only on decoding.
    return std::optional<T>(KEMRA_TRY(request_field<T>(ctx, request, key)));
}

// The fields are read in turn and the first bad one ends the reading, so an error names one field
// even when several are wrong.
Result<ScheduleRequest> read_schedule_request(const shell::CommandContext& ctx)
{
    auto request = KEMRA_TRY(ctx.args().required<Json>("request"));
    // Checked first, because the field readers below look up keys and a key lookup needs an
    // object.
    if (!request.is_object())
        return Error::format(fmt::runtime(shell::texts::INVALID_ARGS), "request", ctx.command(), "expected an object");
    ScheduleRequest read;
    read.source_id = KEMRA_TRY(request_field<std::string>(ctx, request, "source_id"));
    read.channel_id = KEMRA_TRY(request_field<std::string>(ctx, request, "channel_id"));
    read.channel_name = KEMRA_TRY(request_field<std::string>(ctx, request, "channel_name"));
    read.program_title = KEMRA_TRY(request_field<std::string>(ctx, request, "program_title"));
    read.scheduled_start = KEMRA_TRY(request_field<std::int64_t>(ctx, request, "scheduled_start"));
    read.scheduled_end = KEMRA_TRY(request_field<std::int64_t>(ctx, request, "scheduled_end"));
    // Paddings are in seconds: one minute before and five minutes after unless the request says
    // otherwise. An explicit 0 is kept, since value_or steps in only for an absent or null field.
    read.start_padding_sec = KEMRA_TRY(optional_request_field<std::int32_t>(ctx, request, "start_padding_sec")).value_or(60);
    read.end_padding_sec = KEMRA_TRY(optional_request_field<std::int32_t>(ctx, request, "end_padding_sec")).value_or(300);
    read.series_match_title = KEMRA_TRY(optional_request_field<std::string>(ctx, request, "series_match_title"));
    read.recurrence = KEMRA_TRY(optional_request_field<std::string>(ctx, request, "recurrence"));
    read.stream_url = KEMRA_TRY(optional_request_field<std::string>(ctx, request, "stream_url"));
    return read;
}

// Works from the application handle alone and, unlike the other handlers, does not ask for
// DvrState.
Result<Json> init_dvr_command(shell::CommandContext& ctx)
{
    return init_dvr(ctx.app());
}

Result<Json> check_schedule_conflicts_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto source_id = KEMRA_TRY(ctx.args().required<std::string>("sourceId"));
    (void)KEMRA_TRY(ctx.args().required<std::string>("channelId"));
    auto start = KEMRA_TRY(ctx.args().required<std::int64_t>("start"));
    auto end = KEMRA_TRY(ctx.args().required<std::int64_t>("end"));
    // Held until the handler returns, because the check is given the shared value itself and not a
    // copy. Several checks may run side by side, while update_playing_stream_command has to wait.
    std::shared_lock lock(state->playing_stream->lock);
    auto result = KEMRA_TRY(check_schedule_conflicts(*state->db, state->playing_stream->value, source_id, start, end));
    return conflict_result_to_json(result);
}

// Stores the schedule, reads it back, and starts recording on the spot when its padded start has
// already come. The answer is the new schedule's id.
Result<Json> schedule_recording_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto request = KEMRA_TRY(read_schedule_request(ctx));
    auto log = logger();
    log->debug("[DVR Command] schedule_recording called: {}", request.program_title);
    log->debug("[DVR Command]   source_id: {}, channel_id: {}", request.source_id, request.channel_id);
    log->debug("[DVR Command]   scheduled_start: {}, scheduled_end: {}", request.scheduled_start, request.scheduled_end);
    // From here on the schedule is stored. The later steps may still answer an error, and this
    // handler does not take the row back when they do.
    auto added = add_schedule(*state->db, request);
    if (!added) {
        log->error("[DVR Command] ERROR: Failed to schedule: {}", added.error().message);
        return failed("Failed to schedule recording", added.error());
    }
    auto id = added.value();
    log->debug("[DVR Command] Successfully scheduled with ID: {}", id);
    // The decision below uses the row as the database holds it, not the request. If the row is no
    // longer there, the id is still the answer and nothing is started.
    auto stored = KEMRA_TRY(get_schedule(*state->db, id));
    if (!stored)
        return Json(id);
    // Due already (a catch-up, or a start within the padding): start now
    // rather than at the next tick.
    if (state->db->now() >= stored->scheduled_start - stored->start_padding_sec) {
        log->info("[DVR Command] Triggering instant recording for schedule {}", id);
        // Taken only on this branch and held until start_recording has returned.
        std::shared_lock lock(*state->scheduler_lock);
        // The row is moved from here, so stored must not be read afterwards; the lines below use
        // id instead.
        if (auto started = state->scheduler->start_recording(std::move(*stored)); !started) {
            log->error("[DVR Command] Failed to start instant recording: {}", started.error().message);
            return failed("Failed to start instant recording", started.error());
        }
    }
    return Json(id);
}

// Both paddings must be given, with no defaults as in schedule_recording. The recurrence may be
// left out and is then passed on as an empty optional.
Result<Json> update_schedule_settings_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("id"));
    auto start_padding = KEMRA_TRY(ctx.args().required<std::int64_t>("startPaddingSec"));
    auto end_padding = KEMRA_TRY(ctx.args().required<std::int64_t>("endPaddingSec"));
    auto recurrence = KEMRA_TRY(ctx.args().optional<std::string>("recurrence"));
    logger()->debug("[DVR Command] Updating settings for schedule {}: start={}, end={}, recurrence={}", id, start_padding, end_padding,
        recurrence ? fmt::format("Some(\"{}\")", *recurrence) : std::string("None"));
    if (auto updated = update_schedule_settings(*state->db, id, start_padding, end_padding, recurrence); !updated)
        return failed("Failed to update schedule settings", updated.error());
    logger()->debug("[DVR Command] Schedule {} settings updated successfully", id);
    return Json(nullptr);
}

// Works in three steps whose order matters: check the files, delete the row, delete the files. A
// refusal in the first step leaves both row and files untouched. Without deleteFile only the row
// goes and the files are not looked at.
Result<Json> delete_recording_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("id"));
    auto delete_file = KEMRA_TRY(ctx.args().required<bool>("deleteFile"));
    // The folders a file may be deleted from; the same list serves the checks before and after the
    // row is deleted.
    auto folders = recordings_folders(*state->db, state->recording_manager->default_storage_dir());
    if (delete_file) {
        // The row is all that points at the file: a file that will not be
        // deleted keeps its row.
        auto recording = get_recording(*state->db, id);
        if (!recording)
            return failed("Failed to delete recording from database", recording.error());
        // An unknown id or a row without a path has nothing to check, and goes straight on to the
        // deletion of the row.
        if (const auto& row = recording.value(); row && !row->file_path.empty()) {
            // Recording and thumbnail are both checked before either is touched, so a refused
            // thumbnail also keeps the recording and its row.
            std::vector<std::pair<std::string, FileVerdict>> checks { { row->file_path, check_recording_file(row->file_path, folders) } };
            if (row->thumbnail_path)
                checks.emplace_back(*row->thumbnail_path, check_thumbnail_file(*row->thumbnail_path, id, folders));
            for (const auto& [path, verdict] : checks) {
                // Only a refusal stops the command. Any other verdict lets the row go.
                if (verdict.check == FileCheck::Refused)
                    return Error::format("Failed to delete recording file: refusing to delete {}: {}", path, verdict.reason);
            }
        }
    }
    // The answer carries the paths the deleted row held. They are needed below, as the row can no
    // longer be asked.
    auto removed = delete_recording_record(*state->db, id);
    if (!removed)
        return failed("Failed to delete recording from database", removed.error());
    if (delete_file && removed.value().file_path && !removed.value().file_path->empty()) {
        const auto& file = *removed.value().file_path;
        // Checked anew instead of reusing the first verdict: the path now comes from the deleted
        // row, and the disk may have changed in the meantime.
        remove_checked_file(file, check_recording_file(file, folders));
        if (const auto& thumbnail = removed.value().thumbnail_path)
            remove_checked_file(*thumbnail, check_thumbnail_file(*thumbnail, id, folders));
    }
    logger()->debug("[DVR Command] Recording {} deleted (delete_file={})", id, delete_file);
    return Json(nullptr);
}

// Replaces the whole record of what is playing. A text field left out of the call becomes empty
// and does not keep its earlier value.
Result<Json> update_playing_stream_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    // Filled completely before the lock is taken, so a bad argument leaves the shared value as it
    // was and readers are held up only for the move.
    PlayingStream playing;
    playing.source_id = KEMRA_TRY(ctx.args().optional<std::string>("sourceId"));
    playing.channel_id = KEMRA_TRY(ctx.args().optional<std::string>("channelId"));
    playing.channel_name = KEMRA_TRY(ctx.args().optional<std::string>("channelName"));
    playing.stream_url = KEMRA_TRY(ctx.args().optional<std::string>("streamUrl"));
    playing.is_playing = KEMRA_TRY(ctx.args().required<bool>("isPlaying"));
    std::unique_lock lock(state->playing_stream->lock);
    state->playing_stream->value = std::move(playing);
    return Json(nullptr);
}

Result<Json> update_dvr_stream_url_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("scheduleId"));
    auto url = KEMRA_TRY(ctx.args().required<std::string>("streamUrl"));
    // The log gets the masked form, while the database below gets the URL as given. Keep the
    // unmasked one out of messages here.
    logger()->debug("[DVR Command] update_dvr_stream_url called for schedule {}: {}", id, mask_stream_url(url));
    if (auto updated = update_stream_url(*state->db, id, url); !updated)
        return failed("Failed to update stream URL", updated.error());
    logger()->debug("[DVR Command] Stream URL updated successfully for schedule {}", id);
    return Json(nullptr);
}

Result<Json> update_recording_title_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("id"));
    auto title = KEMRA_TRY(ctx.args().required<std::string>("programTitle"));
    if (auto updated = update_recording_title(*state->db, id, title); !updated)
        return failed("Failed to update recording title", updated.error());
    return Json(nullptr);
}

// Cancels a schedule whether or not it is being recorded. A running one is marked first and then
// asked to stop; both cases end in cancel_schedule.
Result<Json> cancel_recording_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("id"));
    auto log = logger();
    log->debug("[DVR Command] cancel_recording called for schedule {}", id);
    // Two layers: a failed read is an error, while an empty result means there is no such
    // schedule. The latter skips the stop and is left to cancel_schedule to judge.
    auto schedule = get_schedule(*state->db, id);
    if (!schedule)
        return failed("Failed to get schedule", schedule.error());
    if (schedule.value() && schedule.value()->status == ScheduleStatus::Recording) {
        // Canceled before the stop, so the ending run sees a cancel, not a
        // quit, and makes no next occurrence.
        if (auto marked = change_schedule_status(*state->db, id, ScheduleStatus::Recording, ScheduleStatus::Canceled); !marked)
            return failed("Failed to cancel recording", marked.error());
        log->debug("[DVR Command] Recording is active, stopping FFmpeg process...");
        state->scheduler->recorder()->request_stop(id);
    }
    // Also reached after the branch above, when the schedule has already been marked as canceled.
    if (auto canceled = cancel_schedule(*state->db, id); !canceled)
        return failed("Failed to cancel recording", canceled.error());
    log->debug("[DVR Command] Recording {} canceled successfully", id);
    return Json(nullptr);
}

Result<Json> get_active_recordings_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    // Made an array from the start, so with nothing recording the caller gets an empty list and
    // not null.
    Json list = Json::array();
    for (const auto& recording : state->recording_manager->list_active_recordings())
        list.push_back(active_recording_to_json(recording));
    return list;
}

// Tells three cases apart: an unknown recording is an error, a recording without a thumbnail
// answers null, and otherwise the answer is whatever read_thumbnail returns.
Result<Json> get_recording_thumbnail_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("recordingId"));
    auto recording = get_recording(*state->db, id);
    if (!recording)
        return failed("Failed to get recording", recording.error());
    if (!recording.value())
        return Error { "Recording not found" };
    if (!recording.value()->thumbnail_path)
        return Json(nullptr);
    // The path comes from the database, so the id and the recordings folders go along with it, the
    // same facts that check_thumbnail_file gets before a deletion.
    return read_thumbnail(*recording.value()->thumbnail_path, id,
        recordings_folders(*state->db, state->recording_manager->default_storage_dir()));
}

// The conversion is called in place, so the answer and the "completed" line come only after
// convert_recording_file has returned without an error.
Result<Json> convert_recording_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(dvr_state(ctx));
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("recordingId"));
    auto format = KEMRA_TRY(ctx.args().required<std::string>("targetFormat"));
    logger()->info("[DVR Command] convert_recording called: id={}, format={}", id, format);
    if (auto converted = convert_recording_file(conversion_context(*state->recording_manager), id, format); !converted)
        return failed("Failed to convert recording", converted.error());
    logger()->info("[DVR Command] convert_recording completed: id={}", id);
    return Json(nullptr);
}

}

// The handlers are local to this file, so this table is the way to reach them: a new handler needs
// an entry here. The names are what callers use, so renaming one breaks them even though the code
// still compiles.
std::vector<shell::CommandBinding> commands()
{
    return {
        { "init_dvr", init_dvr_command },
        { "check_schedule_conflicts", check_schedule_conflicts_command },
        { "schedule_recording", schedule_recording_command },
        { "update_schedule_settings", update_schedule_settings_command },
        { "delete_recording", delete_recording_command },
        { "update_playing_stream", update_playing_stream_command },
        { "update_dvr_stream_url", update_dvr_stream_url_command },
        { "update_recording_title", update_recording_title_command },
        { "cancel_recording", cancel_recording_command },
        { "get_active_recordings", get_active_recordings_command },
        { "get_recording_thumbnail", get_recording_thumbnail_command },
        { "convert_recording", convert_recording_command },
    };
}

}
