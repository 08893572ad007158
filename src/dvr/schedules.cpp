/*
 * Reads and writes the rows of dvr_schedules. A function that takes the database works on a
 * connection obtained for that one call and passes a failed statement up as an error, while the
 * debug printing around an insert only logs its failures. Rows become DvrSchedule values in
 * read_schedule, and a status crosses between enumeration and column text through one table,
 * SCHEDULE_STATUSES. The rules on which schedule may change or is due sit in the WHERE clauses, so
 * SQLite tests and writes a row in one statement. A schedule is inserted as waiting with no
 * started_at, and that empty column is what later marks it as never started.
 */
#include "dvr/schedules.h"

#include "dvr/store_support.h"

#include <limits>

namespace kemra::dvr {

namespace {

// In the order of the enumeration.
constexpr store::StatusText<ScheduleStatus> SCHEDULE_STATUSES[] = {
    { ScheduleStatus::Scheduled, "scheduled", "Scheduled" },
    { ScheduleStatus::Recording, "recording", "Recording" },
    { ScheduleStatus::Completed, "completed", "Completed" },
    { ScheduleStatus::Failed, "failed", "Failed" },
    { ScheduleStatus::Canceled, "canceled", "Canceled" },
};

// Quotes the value whatever its type, so an id of 42 prints as Some("42") and an empty optional as
// None.
template <typename T>
std::string debug_form(const std::optional<T>& value)
{
    return value ? fmt::format("Some(\"{}\")", *value) : std::string("None");
}

// What add_schedule prints about the table before it inserts. Only printed:
// the schedule is stored whether or not these statements run.
void print_table_state(sqlite3* handle)
{
    auto log = store::logger();
    auto columns = db::Statement::prepare(handle, "PRAGMA table_info(dvr_schedules)");
    // Ends the whole printout, so the row count and highest id are not logged either; add_schedule
    // goes on with its insert.
    if (!columns) {
        log->debug("[DVR DB] table_info failed: {}", columns.error().message);
        return;
    }
    log->debug("[DVR DB] dvr_schedules schema:");
    auto& statement = columns.value();
    // A step that fails ends the loop just as the last row does, because nothing in this printout
    // may hold up the insert.
    for (auto row = statement.step(); row && row.value(); row = statement.step()) {
        // table_info yields cid, name, type, notnull, default and pk in that order. The line
        // prints pk before the default, hence index 5 before index 4, and a column without a
        // default shows None.
        log->debug("[DVR DB]   {}: {} {} notnull={} pk={} default={}", statement.column_int64(0), statement.column_text(1),
            statement.column_text(2), statement.column_int64(3), statement.column_int64(5),
            statement.column_is_null(4) ? std::string("None") : statement.column_text(4));
    }
    if (auto count = store::query_integer(handle, "SELECT COUNT(*) FROM dvr_schedules"))
        log->debug("[DVR DB] Current record count: {}", count.value().value_or(0));
    else
        log->debug("[DVR DB] Count failed: {}", count.error().message);
    if (auto highest = store::query_integer(handle, "SELECT MAX(id) FROM dvr_schedules"))
        log->debug("[DVR DB] Max ID before insert: {}", debug_form(highest.value()));
    else
        log->debug("[DVR DB] MAX(id) failed: {}", highest.error().message);
}

// Runs on the connection that did the insert and returns nothing: a failed read is logged, and
// add_schedule still answers the new id.
void print_verification(sqlite3* handle, std::int64_t id)
{
    auto log = store::logger();
    if (auto count = store::query_integer(handle, "SELECT COUNT(*) FROM dvr_schedules"))
        log->debug("[DVR DB] Record count after insert: {}", count.value().value_or(0));
    else
        log->debug("[DVR DB] Count failed: {}", count.error().message);
    if (auto found = store::query_integer(handle, "SELECT id FROM dvr_schedules WHERE id = ?1", id))
        log->debug("[DVR DB] Verification - record with ID {} exists: {}", id, found.value().has_value());
    else
        log->debug("[DVR DB] Verification failed: {}", found.error().message);
}

// The waiting rows as the scheduler sees them, padding read in the same query.
Result<void> print_waiting(sqlite3* handle)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle,
        "SELECT id, program_title, scheduled_start, scheduled_end, status, start_padding_sec FROM dvr_schedules WHERE status = 'scheduled'"));
    // The lines are collected first because the heading, printed before them, carries their
    // number.
    std::vector<std::string> lines;
    while (KEMRA_TRY(statement.step())) {
        auto start = statement.column_int64(2);
        // The column allows NULL, which counts here as 60, the same as the column's default in the
        // schema. A start of 1000 with no padding stored prints actual=940.
        auto padding = statement.column_is_null(5) ? 60 : statement.column_int64(5);
        lines.push_back(fmt::format("[DVR DB]   ID {}: '{}' start={} (actual={}) end={} status={}", statement.column_int64(0),
            statement.column_text(1), start, start - padding, statement.column_int64(3), statement.column_text(4)));
    }
    auto log = store::logger();
    log->debug("[DVR DB] All scheduled records ({} total):", lines.size());
    for (const auto& line : lines)
        log->debug("{}", line);
    return {};
}

}

// Columns are looked up by name, so their order in the table does not matter. That counts for
// older files, where initialize_schema appends a missing column at the end. The first column that
// fails to read ends the function with its error.
Result<DvrSchedule> read_schedule(const db::RowReader& row)
{
    DvrSchedule schedule;
    schedule.id = KEMRA_TRY(row.get<std::int64_t>("id"));
    schedule.source_id = KEMRA_TRY(row.get<std::string>("source_id"));
    schedule.channel_id = KEMRA_TRY(row.get<std::string>("channel_id"));
    schedule.channel_name = KEMRA_TRY(row.get<std::string>("channel_name"));
    schedule.program_title = KEMRA_TRY(row.get<std::string>("program_title"));
    schedule.scheduled_start = KEMRA_TRY(row.get<std::int64_t>("scheduled_start"));
    schedule.scheduled_end = KEMRA_TRY(row.get<std::int64_t>("scheduled_end"));
    // SQLite stores integers of up to 64 bits but the field holds 32, which is why
    // update_schedule_settings checks the range before it writes.
    schedule.start_padding_sec = KEMRA_TRY(row.get<std::int32_t>("start_padding_sec"));
    schedule.end_padding_sec = KEMRA_TRY(row.get<std::int32_t>("end_padding_sec"));
    // An unknown text becomes Scheduled in the value only. The queries for waiting rows compare
    // the stored text with 'scheduled', so they do not pick up such a row.
    schedule.status = schedule_status_from_text(KEMRA_TRY(row.get<std::string>("status")));
    schedule.series_match_title = KEMRA_TRY(row.get<std::optional<std::string>>("series_match_title"));
    schedule.recurrence = KEMRA_TRY(row.get<std::optional<std::string>>("recurrence"));
    schedule.created_at = KEMRA_TRY(row.get<std::int64_t>("created_at"));
    schedule.started_at = KEMRA_TRY(row.get<std::optional<std::int64_t>>("started_at"));
    schedule.stream_url = KEMRA_TRY(row.get<std::optional<std::string>>("stream_url"));
    return schedule;
}

std::string_view schedule_status_text(ScheduleStatus status)
{
    return store::status_entry(SCHEDULE_STATUSES, status).text;
}

std::string_view schedule_status_name(ScheduleStatus status)
{
    return store::status_entry(SCHEDULE_STATUSES, status).name;
}

ScheduleStatus schedule_status_from_text(std::string_view text)
{
    return store::status_from_text(SCHEDULE_STATUSES, text).value_or(ScheduleStatus::Scheduled);
}

Json schedule_to_json(const DvrSchedule& schedule)
{
    // The status goes out as its stored lower-case text, so JSON and table use the same word. An
    // empty optional keeps its key and becomes null.
    return Json {
        { "id", schedule.id },
        { "source_id", schedule.source_id },
        { "channel_id", schedule.channel_id },
        { "channel_name", schedule.channel_name },
        { "program_title", schedule.program_title },
        { "scheduled_start", schedule.scheduled_start },
        { "scheduled_end", schedule.scheduled_end },
        { "start_padding_sec", schedule.start_padding_sec },
        { "end_padding_sec", schedule.end_padding_sec },
        { "status", schedule_status_text(schedule.status) },
        { "series_match_title", json_or_null(schedule.series_match_title) },
        { "recurrence", json_or_null(schedule.recurrence) },
        { "created_at", schedule.created_at },
        { "started_at", json_or_null(schedule.started_at) },
        { "stream_url", json_or_null(schedule.stream_url) },
    };
}

// Stores the request's paddings as they are: a 0 stays 0, since the column defaults of 60 and 300
// apply only to an insert that leaves the columns out. Times are not checked here, and two equal
// requests give two rows.
Result<std::int64_t> add_schedule(const DvrDatabase& database, const ScheduleRequest& request)
{
    auto log = store::logger();
    log->debug("[DVR DB] add_schedule called for: {}", request.program_title);
    auto connection = KEMRA_TRY(database.get_connection());
    log->debug("[DVR DB] Got database connection");
    print_table_state(connection.handle());

    log->debug("[DVR DB] Executing INSERT...");
    // started_at is left out and so becomes NULL, which get_missed_schedules and the catch-up
    // branches of get_scheduled_recordings require. created_at comes from the database's clock,
    // not from the request.
    auto changed = KEMRA_TRY(store::execute(connection.handle(),
        "INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, "
        "start_padding_sec, end_padding_sec, series_match_title, recurrence, status, created_at, stream_url) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'scheduled', ?11, ?12)",
        request.source_id, request.channel_id, request.channel_name, request.program_title, request.scheduled_start,
        request.scheduled_end, request.start_padding_sec, request.end_padding_sec, request.series_match_title,
        request.recurrence, database.now(), request.stream_url));
    log->debug("[DVR DB] INSERT affected {} rows", changed);
    // SQLite keeps the last row id per connection, so it must be asked on the connection that ran
    // the INSERT and before any other insert on it.
    auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
    log->debug("[DVR DB] last_insert_rowid() returned: {}", id);
    print_verification(connection.handle(), id);
    log->info("Added schedule {}: {}", id, request.program_title);
    return id;
}

Result<std::optional<DvrSchedule>> get_schedule(const DvrDatabase& database, std::int64_t id)
{
    return store::query_one<DvrSchedule>(database, "SELECT * FROM dvr_schedules WHERE id = ?1", read_schedule, id);
}

Result<void> cancel_schedule(const DvrDatabase& database, std::int64_t id)
{
    auto connection = KEMRA_TRY(database.get_connection());
    // The status test is part of the UPDATE, so a schedule that turns to recording just before is
    // not overwritten. Matching no row is not an error: an unknown id also ends in success.
    KEMRA_TRY(store::execute(connection.handle(),
        "UPDATE dvr_schedules SET status = 'canceled' WHERE id = ?1 AND status = 'scheduled'", id));
    store::logger()->info("Canceled schedule {}", id);
    return {};
}

Result<std::int64_t> count_scheduled(const DvrDatabase& database)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto count = KEMRA_TRY(store::query_integer(connection.handle(), "SELECT COUNT(*) FROM dvr_schedules WHERE status = 'scheduled'"));
    // COUNT(*) gives a row even for an empty table; the fallback only unwraps the optional that
    // query_integer returns.
    return count.value_or(0);
}

// Writes the status whatever the row holds now. Where another writer may act on the same schedule,
// change_schedule_status is the one that checks first.
Result<void> update_schedule_status(const DvrDatabase& database, std::int64_t id, ScheduleStatus status)
{
    auto connection = KEMRA_TRY(database.get_connection());
    if (status == ScheduleStatus::Recording) {
        KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_schedules SET status = ?1, started_at = ?2 WHERE id = ?3",
            schedule_status_text(status), database.now(), id));
    } else {
        // started_at stays as it was, so a finished schedule keeps its start time. A row set back
        // to scheduled keeps it too and then no longer counts as never started.
        KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_schedules SET status = ?1 WHERE id = ?2", schedule_status_text(status), id));
    }
    store::logger()->debug("Updated schedule {} to {}", id, schedule_status_name(status));
    return {};
}

// The test of the old status and the write are one statement. If two callers move schedule 7 from
// scheduled to recording, the first changes one row and gets true; the second finds the status
// already recording, changes none and gets false.
Result<bool> change_schedule_status(const DvrDatabase& database, std::int64_t id, ScheduleStatus from, ScheduleStatus to)
{
    auto connection = KEMRA_TRY(database.get_connection());
    int changed = 0;
    if (to == ScheduleStatus::Recording) {
        changed = KEMRA_TRY(store::execute(connection.handle(),
            "UPDATE dvr_schedules SET status = ?1, started_at = ?2 WHERE id = ?3 AND status = ?4", schedule_status_text(to),
            database.now(), id, schedule_status_text(from)));
    } else {
        changed = KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_schedules SET status = ?1 WHERE id = ?2 AND status = ?3",
            schedule_status_text(to), id, schedule_status_text(from)));
    }
    if (changed > 0)
        store::logger()->debug("Updated schedule {} from {} to {}", id, schedule_status_name(from), schedule_status_name(to));
    // The id is the primary key, so the number is 0 or 1. An unknown id gives false, just like a
    // schedule in another status.
    return changed > 0;
}

Result<std::vector<DvrSchedule>> get_schedules_with_status(const DvrDatabase& database, ScheduleStatus status)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto statement
        = KEMRA_TRY(db::Statement::prepare(connection.handle(), "SELECT * FROM dvr_schedules WHERE status = ?1 ORDER BY id ASC"));
    statement.bind_all(schedule_status_text(status));
    return store::read_all_readable<DvrSchedule>(statement, read_schedule, "schedule");
}

// With the same now, window and grace, no row matches both this query and
// get_scheduled_recordings: each branch there contradicts one condition here. A change to either
// WHERE clause must keep that, or one schedule could be both started and marked failed.
Result<std::vector<DvrSchedule>> get_missed_schedules(
    const DvrDatabase& database, std::int64_t now, std::int64_t window, std::int64_t grace)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(),
        "SELECT * FROM dvr_schedules WHERE status = 'scheduled' AND started_at IS NULL"
        " AND scheduled_start < ?1 AND (scheduled_start - start_padding_sec) < ?2 AND created_at < ?1"
        " AND scheduled_end != 0 AND (scheduled_end + end_padding_sec) <= ?3"
        " ORDER BY scheduled_start ASC"));
    // With now 10000, window 60 and grace 300 the bounds are 9700, 9940 and 10000. A start of 9000
    // with padding 60 and an end of 9600 with padding 300 has its padded end at 9900 and is
    // missed, if it was stored before 9700. With an end of 9800 the padded end is 10100, so it is
    // still on air and not returned. An end of 0 is not returned either.
    statement.bind_all(now - grace, now - window, now);
    return store::read_all_readable<DvrSchedule>(statement, read_schedule, "schedule");
}

Result<std::vector<DvrSchedule>> get_scheduled_recordings(
    const DvrDatabase& database, std::int64_t now, std::int64_t window, std::int64_t grace)
{
    auto log = store::logger();
    log->debug("[DVR DB] get_scheduled_recordings called: now={}, window={}, grace={}", now, window, grace);
    auto connection = KEMRA_TRY(database.get_connection());
    // Here the listing does count: if it fails, the call returns that error and the query for due
    // schedules does not run.
    KEMRA_TRY(print_waiting(connection.handle()));

    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(),
        "SELECT * FROM dvr_schedules WHERE status = 'scheduled' AND ("
        // Upcoming recordings within window
        " ((scheduled_start - start_padding_sec) <= ?1 AND (scheduled_start - start_padding_sec) >= ?2)"
        // Missed recordings within grace period
        " OR (scheduled_start <= ?1 AND scheduled_start >= ?3 AND started_at IS NULL)"
        // Missed recordings begun before the grace period but still on air:
        // recorded from now to their padded end
        " OR (started_at IS NULL AND scheduled_start < ?3 AND (scheduled_start - start_padding_sec) <= ?4"
        "     AND (scheduled_end = 0 OR (scheduled_end + end_padding_sec) > ?4))"
        ") ORDER BY scheduled_start ASC"));
    // With now 10000, window 60 and grace 300 the bounds are 10060, 9940, 9700 and 10000. A start
    // of 10100 with padding 60 has its padded start at 10040 and falls in the window. A start of
    // 9800 with padding 120 gives 9680, outside the window, but the start is within the grace. A
    // start of 9000 is taken by the last branch while its padded end is after 10000.
    statement.bind_all(now + window, now - window, now - grace, now);
    auto due = KEMRA_TRY(store::read_all_readable<DvrSchedule>(statement, read_schedule, "schedule"));

    log->debug("[DVR DB] Query found {} recordings ready to start", due.size());
    for (const auto& schedule : due)
        log->debug("[DVR DB]   -> ID {}: '{}' (actual_start={})", schedule.id, schedule.program_title,
            schedule.scheduled_start - schedule.start_padding_sec);
    return due;
}

Result<void> update_schedule_settings(const DvrDatabase& database, std::int64_t id, std::int64_t start_padding_sec,
    std::int64_t end_padding_sec, const std::optional<std::string>& recurrence)
{
    // Both paddings are checked before a connection is taken, so one bad value leaves the row
    // untouched. 2147483647 passes and 2147483648 is refused; negative values within 32 bits are
    // allowed.
    for (auto padding : { start_padding_sec, end_padding_sec }) {
        if (padding < std::numeric_limits<std::int32_t>::min() || padding > std::numeric_limits<std::int32_t>::max())
            return Error::format("Padding {} is out of range (at most {} seconds either way)", padding,
                std::numeric_limits<std::int32_t>::max());
    }
    auto connection = KEMRA_TRY(database.get_connection());
    // Replaces all three settings at once, so a caller must pass the ones it wants to keep, and an
    // empty recurrence clears the stored one. The status is not tested, and an unknown id changes
    // nothing without an error.
    KEMRA_TRY(store::execute(connection.handle(),
        "UPDATE dvr_schedules SET start_padding_sec = ?1, end_padding_sec = ?2, recurrence = ?3 WHERE id = ?4",
        start_padding_sec, end_padding_sec, recurrence, id));
    store::logger()->info("Updated settings for schedule {}: start={}, end={}, recurrence={}", id, start_padding_sec,
        end_padding_sec, debug_form(recurrence));
    return {};
}

Result<void> update_stream_url(const DvrDatabase& database, std::int64_t id, std::string_view stream_url)
{
    auto connection = KEMRA_TRY(database.get_connection());
    // Applies in any status and leaves the other columns alone; an unknown id matches no row and
    // still ends in success.
    KEMRA_TRY(store::execute(connection.handle(), "UPDATE dvr_schedules SET stream_url = ?1 WHERE id = ?2", stream_url, id));
    // The URL may carry a source's credentials: only the id is logged.
    store::logger()->info("Updated stream_url for schedule {}", id);
    return {};
}

}
