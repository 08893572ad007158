#pragma once

#include "core/json.h"
#include "core/result.h"
#include "dvr/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::db {
class RowReader;
}

namespace kemra::dvr {

enum class ScheduleStatus { Scheduled, Recording, Completed, Failed, Canceled };

// The stored and JSON text ("scheduled", ... "canceled").
std::string_view schedule_status_text(ScheduleStatus status);
// The form in log lines ("Scheduled", ... "Canceled").
std::string_view schedule_status_name(ScheduleStatus status);
// An unknown text reads as scheduled.
ScheduleStatus schedule_status_from_text(std::string_view text);

// One row of dvr_schedules.
struct DvrSchedule {
    std::int64_t id = 0;
    std::string source_id;
    std::string channel_id;
    std::string channel_name;
    std::string program_title;
    std::int64_t scheduled_start = 0;
    std::int64_t scheduled_end = 0; // 0: no fixed end
    std::int32_t start_padding_sec = 0;
    std::int32_t end_padding_sec = 0;
    ScheduleStatus status = ScheduleStatus::Scheduled;
    std::optional<std::string> series_match_title;
    std::optional<std::string> recurrence; // "daily", "weekly", "every:N"; none or "once" for one recording
    std::int64_t created_at = 0;
    std::optional<std::int64_t> started_at;
    std::optional<std::string> stream_url;

    bool operator==(const DvrSchedule&) const = default;
};

// One row as SELECT * gives it; a column that cannot be read is an error.
Result<DvrSchedule> read_schedule(const db::RowReader& row);

// The fifteen keys of a schedule, optional values as null.
Json schedule_to_json(const DvrSchedule& schedule);

// A new schedule as add_schedule stores it.
struct ScheduleRequest {
    std::string source_id;
    std::string channel_id;
    std::string channel_name;
    std::string program_title;
    std::int64_t scheduled_start = 0;
    std::int64_t scheduled_end = 0;
    std::int32_t start_padding_sec = 0;
    std::int32_t end_padding_sec = 0;
    std::optional<std::string> series_match_title;
    std::optional<std::string> recurrence;
    std::optional<std::string> stream_url;
};

// Inserts a scheduled row stamped with now; answers its id.
Result<std::int64_t> add_schedule(const DvrDatabase& database, const ScheduleRequest& request);
// None when no row has the id; a row that cannot be read is an error.
Result<std::optional<DvrSchedule>> get_schedule(const DvrDatabase& database, std::int64_t id);
// Only a waiting schedule is canceled; any other is left as it is.
Result<void> cancel_schedule(const DvrDatabase& database, std::int64_t id);
Result<std::int64_t> count_scheduled(const DvrDatabase& database);
// Recording also stamps started_at with now.
Result<void> update_schedule_status(const DvrDatabase& database, std::int64_t id, ScheduleStatus status);
// The same, but only while the schedule is in status `from`: answers whether
// it changed, so two writers racing for one schedule cannot both win.
Result<bool> change_schedule_status(const DvrDatabase& database, std::int64_t id, ScheduleStatus from, ScheduleStatus to);
// Every schedule in one status, oldest id first.
Result<std::vector<DvrSchedule>> get_schedules_with_status(const DvrDatabase& database, ScheduleStatus status);
// The waiting schedules that never started and never will: programme start
// more than `grace` and padded start more than `window` seconds before `now`,
// padded end reached, stored more than `grace` seconds ago (a catch-up just
// added is spared until its instant start).
Result<std::vector<DvrSchedule>> get_missed_schedules(
    const DvrDatabase& database, std::int64_t now, std::int64_t window, std::int64_t grace);
// The waiting schedules to start at `now`: padded start within `window` seconds
// either side, or never started and the programme began at most `grace`
// seconds ago, or began earlier and is still on air: its padded start has
// passed and its padded end (if it has one) has not. Earliest programme start first; unreadable rows are skipped.
Result<std::vector<DvrSchedule>> get_scheduled_recordings(
    const DvrDatabase& database, std::int64_t now, std::int64_t window, std::int64_t grace);
// Paddings outside 32 bits are refused: the row could no longer be read.
Result<void> update_schedule_settings(const DvrDatabase& database, std::int64_t id, std::int64_t start_padding_sec,
    std::int64_t end_padding_sec, const std::optional<std::string>& recurrence);
Result<void> update_stream_url(const DvrDatabase& database, std::int64_t id, std::string_view stream_url);

}
