#pragma once

#include "core/result.h"
#include "dvr/database.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kemra::dvr {

enum class RecordingStatus { Recording, Completed, Failed, Partial };

// The stored text ("recording", "completed", "failed", "partial").
std::string_view recording_status_text(RecordingStatus status);
// The form in log lines ("Recording", "Completed", "Failed", "Partial").
std::string_view recording_status_name(RecordingStatus status);
// Exact, case-sensitive; any other text is "Unknown recording status: {}".
Result<RecordingStatus> parse_recording_status(std::string_view text);

// Why a recording run ended, as stored in stop_reason.
namespace stop_reason {
inline constexpr std::string_view COMPLETED = "completed";
inline constexpr std::string_view STREAM_ENDED = "stream_ended";
inline constexpr std::string_view STOPPED_BY_USER = "stopped_by_user";
inline constexpr std::string_view FFMPEG_ERROR = "ffmpeg_error";
inline constexpr std::string_view START_FAILED = "start_failed";
}

// How the input was read, as stored in stream_type.
namespace stream_type {
inline constexpr std::string_view HLS = "hls";
inline constexpr std::string_view DIRECT = "direct";
}

// The reconnect strategy a run applied, as stored in reconnect_strategy.
namespace reconnect_strategy {
inline constexpr std::string_view AUTO = "auto";
inline constexpr std::string_view AGGRESSIVE = "aggressive";
inline constexpr std::string_view OFF = "off";
}

// One row of dvr_recordings.
struct DvrRecording {
    std::int64_t id = 0;
    std::optional<std::int64_t> schedule_id;
    std::string file_path;
    std::string filename;
    std::string channel_name;
    std::string program_title;
    std::optional<std::int64_t> size_bytes;
    std::int64_t scheduled_start = 0;
    std::int64_t scheduled_end = 0;
    std::optional<std::int64_t> actual_start;
    std::optional<std::int64_t> actual_end;
    RecordingStatus status = RecordingStatus::Recording; // an unknown stored text reads as Failed
    std::optional<std::string> error_message;
    std::string auto_delete_policy;
    std::int64_t created_at = 0;
    std::optional<std::string> thumbnail_path;
    std::optional<std::string> stream_type;
    std::optional<std::string> reconnect_strategy;
    std::optional<std::string> stop_reason;
    // The seconds of the programme the file holds, when the run measured them.
    std::optional<std::int64_t> covered_sec;

    bool operator==(const DvrRecording&) const = default;
};

// A channel of the library as the DVR names it: its alias when not empty, else its name.
struct DvrChannel {
    std::string stream_id;
    std::string name;

    bool operator==(const DvrChannel&) const = default;
};

struct NewRecording {
    std::optional<std::int64_t> schedule_id;
    std::string_view file_path;
    std::string_view filename;
    std::string_view channel_name;
    std::string_view program_title;
    std::int64_t scheduled_start = 0;
    std::int64_t scheduled_end = 0;
};

// The paths a deleted row held, for the caller to remove from disk.
struct DeletedRecordingPaths {
    std::optional<std::string> file_path;
    std::optional<std::string> thumbnail_path;

    bool operator==(const DeletedRecordingPaths&) const = default;
};

// Inserts a row in status recording, started now; answers its id.
Result<std::int64_t> add_recording(const DvrDatabase& database, const NewRecording& recording);
// None when no row has the id; a row that cannot be read is an error.
Result<std::optional<DvrRecording>> get_recording(const DvrDatabase& database, std::int64_t id);
// Completed and partial rows, latest end first and rows without an end last;
// a row that cannot be read is left out with a warning.
Result<std::vector<DvrRecording>> get_completed_recordings(const DvrDatabase& database);
Result<bool> recording_path_exists(const DvrDatabase& database, std::string_view file_path);
Result<void> update_stream_info(const DvrDatabase& database, std::int64_t id, std::string_view stream_type, std::string_view reconnect_strategy);
// Writes the status and the message (none clears it); keeps the stored size and
// stop reason when none is given; any status but recording stamps actual_end.
Result<void> update_recording_status(const DvrDatabase& database, std::int64_t id, RecordingStatus status,
    std::optional<std::int64_t> size_bytes, const std::optional<std::string>& error_message,
    const std::optional<std::string>& stop_reason);
Result<void> update_recording_size(const DvrDatabase& database, std::int64_t id, std::int64_t size_bytes);
Result<void> update_covered_seconds(const DvrDatabase& database, std::int64_t id, std::int64_t covered_sec);
struct RecordingSize {
    std::int64_t id = 0;
    std::int64_t size_bytes = 0;
};
// Every size in one transaction through one statement; a failure keeps every stored size.
Result<void> update_recording_sizes(const DvrDatabase& database, std::span<const RecordingSize> sizes);
Result<void> update_recording_title(const DvrDatabase& database, std::int64_t id, std::string_view program_title);
Result<void> update_thumbnail_path(const DvrDatabase& database, std::int64_t id, std::string_view thumbnail_path);
Result<void> update_recording_file(
    const DvrDatabase& database, std::int64_t id, std::string_view file_path, std::string_view filename, std::int64_t size_bytes);
// Reads the paths and deletes the row in one transaction, so the paths are the removed row's.
Result<DeletedRecordingPaths> delete_recording_record(const DvrDatabase& database, std::int64_t id);
Result<std::optional<DvrChannel>> get_channel(const DvrDatabase& database, std::string_view stream_id);

}
