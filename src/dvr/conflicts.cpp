/*
 * Decides whether a planned recording span collides with what a source already has to do.
 * check_schedule_conflicts drives it: the SQL search brings back the overlapping schedules
 * together with the source's limit, a playing stream is weighed against a fresh read of that
 * limit, and the findings are joined into one message. Nothing is kept between calls, and database
 * errors travel up as results.
 */
#include "dvr/conflicts.h"

#include "core/decimal.h"
#include "db/row_reader.h"
#include "dvr/store_support.h"

#include <limits>

namespace kemra::dvr {

namespace {

constexpr std::string_view LIMIT_QUERY = "SELECT max_connections FROM sourcesMeta WHERE source_id = ?1";

// The stored limit text; none for no row and for NULL.
Result<std::optional<std::string>> read_limit_text(sqlite3* handle, std::string_view source_id)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, LIMIT_QUERY));
    statement.bind_all(source_id);
    // step() answers false when the source has no row, and it must run first: a column can be read
    // only once a row is there.
    if (!KEMRA_TRY(statement.step()) || statement.column_is_null(0))
        return std::optional<std::string>();
    return std::optional<std::string>(statement.column_text(0));
}

}

Result<OverlappingSchedules> find_schedule_conflicts(
    const DvrDatabase& database, std::string_view source_id, std::int64_t start, std::int64_t end)
{
    auto connection = KEMRA_TRY(database.get_connection());
    OverlappingSchedules found;
    // A limit that is not a number is passed over here, so the search still answers;
    // get_max_connections turns the same text into an error.
    if (auto text = KEMRA_TRY(read_limit_text(connection.handle(), source_id)); text && !text->empty()) {
        if (auto limit = parse_decimal<std::int32_t>(*text))
            found.max_connections = limit.value();
    }
    // A planned span without an end is open like a stored one.
    auto planned_end = end == 0 ? std::numeric_limits<std::int64_t>::max() : end;
    // For a planned span of 100 to 200, a stored 200 to 300 fails the start test and 50 to 100
    // fails the end test, while 150 with end 0 matches.
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(),
        "SELECT * FROM dvr_schedules WHERE source_id = ?1 AND status IN ('scheduled', 'recording')"
        " AND scheduled_start < ?3 AND (scheduled_end = 0 OR scheduled_end > ?2)"));
    statement.bind_all(source_id, start, planned_end);
    found.schedules = KEMRA_TRY(store::read_all<DvrSchedule>(statement, read_schedule));
    return found;
}

Result<std::optional<std::int32_t>> get_max_connections(const DvrDatabase& database, std::string_view source_id)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto text = KEMRA_TRY(read_limit_text(connection.handle(), source_id));
    if (!text || text->empty())
        return std::optional<std::int32_t>();
    auto limit = parse_decimal<std::int32_t>(*text);
    if (!limit)
        return Error::format("Failed to parse max_connections '{}': {}", *text, limit.error().message);
    return std::optional<std::int32_t>(limit.value());
}

Json conflict_result_to_json(const ScheduleConflictResult& result)
{
    Json conflicts = Json::array();
    for (const auto& schedule : result.conflicts)
        conflicts.push_back(schedule_to_json(schedule));
    return Json {
        { "has_conflict", result.has_conflict },
        { "conflicts", std::move(conflicts) },
        { "message", result.message ? Json(*result.message) : Json(nullptr) },
    };
}

Result<ScheduleConflictResult> check_schedule_conflicts(const DvrDatabase& database, const PlayingStream& playing,
    std::string_view source_id, std::int64_t start, std::int64_t end)
{
    auto found = find_schedule_conflicts(database, source_id, start, end);
    if (!found)
        return Error::format("Failed to check conflicts: {}", found.error().message);
    auto overlapping = std::move(found.value());
    auto limit = overlapping.max_connections.value_or(1);
    // Counted before the list is moved out below. With no known limit, one overlap gives 1 >= 1
    // and is over; with a limit of 3 it is not, yet that overlap alone still makes a conflict.
    auto count = static_cast<std::int64_t>(overlapping.schedules.size());
    bool over_limit = count >= limit;

    bool watching = false;
    if (playing.is_playing && playing.source_id && *playing.source_id == source_id) {
        auto viewing_limit = get_max_connections(database, source_id);
        if (!viewing_limit)
            return Error::format("Failed to check viewing conflict: {}", viewing_limit.error().message);
        // Only a known limit of 2 or more lets viewing and recording this source go side by side
        // without a mention.
        watching = !viewing_limit.value() || *viewing_limit.value() < 2;
    }

    std::vector<std::string> parts;
    if (count > 0)
        parts.push_back(fmt::format("{} overlapping recording(s)", count));
    if (over_limit)
        parts.push_back(fmt::format("connection limit ({} max)", limit));
    if (watching)
        parts.push_back("you are currently watching this source");

    ScheduleConflictResult result;
    result.conflicts = std::move(overlapping.schedules);
    if (!parts.empty()) {
        result.has_conflict = true;
        result.message = fmt::format("Conflict: {}", fmt::join(parts, ", "));
    }
    return result;
}

}
