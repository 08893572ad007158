/*
 * Keeps the DVR's recording rows in the SQLite table dvr_recordings and looks up how a channel is
 * to be named. No state is held here: a function takes its connection from the DvrDatabase it is
 * given, binds its values to a fixed SQL text and passes a failure back as the Result's error. A
 * recording begins with add_recording, whose returned id is the key for the later updates, the
 * single read and the deletion. Full rows come back through read_recording, which is the one place
 * where columns become fields. The updates do not look at whether a row matched the id.
 */
#include "dvr/recordings.h"

#include "dvr/store_support.h"


namespace kemra::dvr {

namespace {

// In the order of the enumeration.
constexpr store::StatusText<RecordingStatus> RECORDING_STATUSES[] = {
    { RecordingStatus::Recording, "recording", "Recording" },
    { RecordingStatus::Completed, "completed", "Completed" },
    { RecordingStatus::Failed, "failed", "Failed" },
    { RecordingStatus::Partial, "partial", "Partial" },
};

// Fetches the columns by name, so the SELECT * queries do not depend on column order, but a query
// that leaves out one of these columns cannot use this reader. The first column that fails to read
// ends the whole row with that error. The optional fields are the ones for which a row may hold no
// value.
Result<DvrRecording> read_recording(const db::RowReader& row)
{
    DvrRecording recording;
    recording.id = KEMRA_TRY(row.get<std::int64_t>("id"));
    recording.schedule_id = KEMRA_TRY(row.get<std::optional<std::int64_t>>("schedule_id"));
    recording.file_path = KEMRA_TRY(row.get<std::string>("file_path"));
    recording.filename = KEMRA_TRY(row.get<std::string>("filename"));
    recording.channel_name = KEMRA_TRY(row.get<std::string>("channel_name"));
    recording.program_title = KEMRA_TRY(row.get<std::string>("program_title"));
    recording.size_bytes = KEMRA_TRY(row.get<std::optional<std::int64_t>>("size_bytes"));
    recording.scheduled_start = KEMRA_TRY(row.get<std::int64_t>("scheduled_start"));
    recording.scheduled_end = KEMRA_TRY(row.get<std::int64_t>("scheduled_end"));
    recording.actual_start = KEMRA_TRY(row.get<std::optional<std::int64_t>>("actual_start"));
    recording.actual_end = KEMRA_TRY(row.get<std::optional<std::int64_t>>("actual_end"));
    // Two failures are kept apart here: a status column that cannot be read fails the row, while a
    // text that parse_recording_status refuses, such as "paused", drops that error and gives
    // Failed. One unfamiliar text therefore does not make the whole row unreadable.
    auto status = parse_recording_status(KEMRA_TRY(row.get<std::string>("status")));
    recording.status = status ? status.value() : RecordingStatus::Failed;
    recording.error_message = KEMRA_TRY(row.get<std::optional<std::string>>("error_message"));
    recording.auto_delete_policy = KEMRA_TRY(row.get<std::string>("auto_delete_policy"));
    recording.created_at = KEMRA_TRY(row.get<std::int64_t>("created_at"));
    recording.thumbnail_path = KEMRA_TRY(row.get<std::optional<std::string>>("thumbnail_path"));
    recording.stream_type = KEMRA_TRY(row.get<std::optional<std::string>>("stream_type"));
    recording.reconnect_strategy = KEMRA_TRY(row.get<std::optional<std::string>>("reconnect_strategy"));
    recording.stop_reason = KEMRA_TRY(row.get<std::optional<std::string>>("stop_reason"));
    recording.covered_sec = KEMRA_TRY(row.get<std::optional<std::int64_t>>("covered_sec"));
    return recording;
}

// The name column is read even when the alias then replaces it, so a name that cannot be read
// fails the channel whatever the alias holds.
Result<DvrChannel> read_channel(const db::RowReader& row)
{
    DvrChannel channel;
    channel.stream_id = KEMRA_TRY(row.get<std::string>("stream_id"));
    channel.name = KEMRA_TRY(row.get<std::string>("name"));
    auto alias = KEMRA_TRY(row.get<std::optional<std::string>>("alias"));
    if (alias && !alias->empty())
        channel.name = *alias;
    return channel;
}

}

// The result is bound as the status value in update_recording_status. The same texts also stand as
// literals in the SQL of add_recording, get_completed_recordings and update_recording_status, so a
// changed text must be changed there too, and rows already stored keep the old one.
std::string_view recording_status_text(RecordingStatus status)
{
    return store::status_entry(RECORDING_STATUSES, status).text;
}

std::string_view recording_status_name(RecordingStatus status)
{
    return store::status_entry(RECORDING_STATUSES, status).name;
}

// Looks the text up in the same table that recording_status_text writes from, so each stored text
// reads back as the status it came from.
Result<RecordingStatus> parse_recording_status(std::string_view text)
{
    if (auto status = store::status_from_text(RECORDING_STATUSES, text))
        return *status;
    return Error::format("Unknown recording status: {}", text);
}

Result<std::int64_t> add_recording(const DvrDatabase& database, const NewRecording& recording)
{
    // The insert and the id lookup below have to share this connection, because SQLite keeps the
    // last inserted row id per connection.
    auto connection = KEMRA_TRY(database.get_connection());
    // The clock is read twice, so actual_start and created_at can differ slightly and should not
    // be compared for equality.
    auto actual_start = database.now();
    auto created_at = database.now();
    KEMRA_TRY(store::execute(connection.handle(),
        "INSERT INTO dvr_recordings (schedule_id, file_path, filename, channel_name, program_title, scheduled_start, "
        "scheduled_end, actual_start, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'recording', ?9)",
        recording.schedule_id, recording.file_path, recording.filename, recording.channel_name, recording.program_title,
        recording.scheduled_start, recording.scheduled_end, actual_start, created_at));
    // Must follow the insert directly: another insert on this connection would replace the id that
    // is returned to the caller.
    auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
    store::logger()->info("Added recording {} for schedule {}", id,
        recording.schedule_id ? fmt::to_string(*recording.schedule_id) : std::string("None"));
    return id;
}

Result<std::optional<DvrRecording>> get_recording(const DvrDatabase& database, std::int64_t id)
{
    return store::query_one<DvrRecording>(database, "SELECT * FROM dvr_recordings WHERE id = ?1", read_recording, id);
}

Result<std::vector<DvrRecording>> get_completed_recordings(const DvrDatabase& database)
{
    // Declared before the statement, so the statement prepared on this connection is destroyed
    // first.
    auto connection = KEMRA_TRY(database.get_connection());
    // The filter compares stored texts, so a row with an unfamiliar status, which read_recording
    // would show as Failed, is not selected. SQLite orders NULL below other values, which is why
    // DESC puts rows without actual_end at the bottom.
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(),
        "SELECT * FROM dvr_recordings WHERE status IN ('completed', 'partial') ORDER BY actual_end DESC"));
    return store::read_all_readable<DvrRecording>(statement, read_recording, "recording");
}

Result<bool> recording_path_exists(const DvrDatabase& database, std::string_view file_path)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto count = KEMRA_TRY(store::query_integer(connection.handle(), "SELECT COUNT(*) FROM dvr_recordings WHERE file_path = ?1", file_path));
    // COUNT gives one row even for an empty table, so the fallback to 0 covers just the case where
    // the helper hands back no value.
    return count.value_or(0) > 0;
}

Result<void> update_stream_info(const DvrDatabase& database, std::int64_t id, std::string_view stream_type, std::string_view reconnect_strategy)
{
    auto connection = KEMRA_TRY(database.get_connection());
    KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_recordings SET stream_type = ?1, reconnect_strategy = ?2 WHERE id = ?3",
        stream_type, reconnect_strategy, id));
    store::logger()->debug("Recording {} captured from {} with reconnect strategy {}", id, stream_type, reconnect_strategy);
    return {};
}

// Parameter ?1 is used twice: it is stored as the status and also decides whether actual_end is
// stamped. With status Completed, no size and a stored size of 500, the row keeps 500 and gets the
// current time as its end. A second call with a finished status moves actual_end again, and going
// back to Recording leaves the earlier end in place. A status added to the enumeration must join
// the list in the CASE if it is to stamp an end.
Result<void> update_recording_status(const DvrDatabase& database, std::int64_t id, RecordingStatus status,
    std::optional<std::int64_t> size_bytes, const std::optional<std::string>& error_message,
    const std::optional<std::string>& stop_reason)
{
    auto connection = KEMRA_TRY(database.get_connection());
    KEMRA_TRY(store::execute(connection.handle(),
        "UPDATE dvr_recordings SET status = ?1, size_bytes = COALESCE(?2, size_bytes), error_message = ?3, "
        "stop_reason = COALESCE(?4, stop_reason), "
        "actual_end = CASE WHEN ?1 IN ('completed', 'failed', 'partial') THEN ?5 ELSE actual_end END WHERE id = ?6",
        recording_status_text(status), size_bytes, error_message, stop_reason, database.now(), id));
    store::logger()->debug("Updated recording {} to {}", id, recording_status_name(status));
    return {};
}

Result<void> update_recording_size(const DvrDatabase& database, std::int64_t id, std::int64_t size_bytes)
{
    auto connection = KEMRA_TRY(database.get_connection());
    KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_recordings SET size_bytes = ?1 WHERE id = ?2", size_bytes, id));
    return {};
}

Result<void> update_covered_seconds(const DvrDatabase& database, std::int64_t id, std::int64_t covered_sec)
{
    auto connection = KEMRA_TRY(database.get_connection());
    KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_recordings SET covered_sec = ?1 WHERE id = ?2", covered_sec, id));
    return {};
}

// Binds and runs one prepared UPDATE per entry inside the transaction. With an empty span the loop
// does nothing and the call succeeds. If an id occurs twice, the later entry wins: { 7, 100 }
// followed by { 7, 250 } leaves 250.
Result<void> update_recording_sizes(const DvrDatabase& database, std::span<const RecordingSize> sizes)
{
    return store::in_write_transaction(database, [sizes](sqlite3* handle) -> Result<void> {
        auto statement = KEMRA_TRY(db::Statement::prepare(handle, "UPDATE dvr_recordings SET size_bytes = ?1 WHERE id = ?2"));
        for (const auto& size : sizes) {
            // The order follows the placeholders, size first and id second. Both are 64-bit
            // integers, so swapping them would still compile.
            statement.bind_all(size.size_bytes, size.id);
            KEMRA_TRY(statement.run());
        }
        return {};
    });
}

Result<void> update_recording_title(const DvrDatabase& database, std::int64_t id, std::string_view program_title)
{
    auto connection = KEMRA_TRY(database.get_connection());
    KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_recordings SET program_title = ?1 WHERE id = ?2", program_title, id));
    store::logger()->info("Updated title for recording {}: {}", id, program_title);
    return {};
}

Result<void> update_thumbnail_path(const DvrDatabase& database, std::int64_t id, std::string_view thumbnail_path)
{
    auto connection = KEMRA_TRY(database.get_connection());
    KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_recordings SET thumbnail_path = ?1 WHERE id = ?2", thumbnail_path, id));
    store::logger()->info("Updated thumbnail for recording {}: {}", id, thumbnail_path);
    return {};
}

// Path, name and size change in one UPDATE, so no reader sees the new path with the old name or
// size.
Result<void> update_recording_file(
    const DvrDatabase& database, std::int64_t id, std::string_view file_path, std::string_view filename, std::int64_t size_bytes)
{
    auto connection = KEMRA_TRY(database.get_connection());
    KEMRA_TRY(store::execute(connection.handle(),
        "UPDATE dvr_recordings SET file_path = ?1, filename = ?2, size_bytes = ?3 WHERE id = ?4", file_path, filename, size_bytes, id));
    return {};
}

Result<DeletedRecordingPaths> delete_recording_record(const DvrDatabase& database, std::int64_t id)
{
    auto paths = KEMRA_TRY(store::in_write_transaction(database, [id](sqlite3* handle) -> Result<DeletedRecordingPaths> {
        auto statement = KEMRA_TRY(db::Statement::prepare(handle, "SELECT file_path, thumbnail_path FROM dvr_recordings WHERE id = ?1"));
        statement.bind_all(id);
        // Both paths are read as optional, so a row without a thumbnail still yields its file
        // path.
        auto found = KEMRA_TRY(store::read_one<DeletedRecordingPaths>(statement, [](const db::RowReader& row) -> Result<DeletedRecordingPaths> {
            return DeletedRecordingPaths {
                KEMRA_TRY(row.get<std::optional<std::string>>("file_path")),
                KEMRA_TRY(row.get<std::optional<std::string>>("thumbnail_path")),
            };
        }));
        // Lets go of the SELECT before the DELETE, so that no read of the row is still open while
        // it is removed.
        statement = {};
        KEMRA_TRY(store::execute(handle, "DELETE FROM dvr_recordings WHERE id = ?1", id));
        // With no row for the id the DELETE has nothing to remove, and the caller gets two empty
        // paths instead of an error.
        return found.value_or(DeletedRecordingPaths {});
    }));
    store::logger()->info("Deleted recording {} from database", id);
    return paths;
}

// Reads the channels table rather than dvr_recordings. The alias has to stay in the column list
// although DvrChannel has no such field, because read_channel asks for it by name.
Result<std::optional<DvrChannel>> get_channel(const DvrDatabase& database, std::string_view stream_id)
{
    return store::query_one<DvrChannel>(database, "SELECT stream_id, name, alias FROM channels WHERE stream_id = ?1", read_channel, stream_id);
}

}
