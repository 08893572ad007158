#pragma once

#include "core/json.h"
#include "core/result.h"
#include "dvr/database.h"
#include "dvr/playing_stream.h"
#include "dvr/schedules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::dvr {

// The waiting and running schedules of a source that overlap a planned span,
// and the source's connection limit (none: no limit known).
struct OverlappingSchedules {
    std::vector<DvrSchedule> schedules;
    std::optional<std::int32_t> max_connections;
};

// Spans overlap when each starts before the other ends; touching spans do not.
// A schedule without an end (0) runs until stopped, so it overlaps every span
// ending after its start. A stored limit that is empty, NULL or not a number
// counts as no limit known.
Result<OverlappingSchedules> find_schedule_conflicts(
    const DvrDatabase& database, std::string_view source_id, std::int64_t start, std::int64_t end);

// The source's connection limit; an empty or NULL one is none. A text that is
// no number is the error "Failed to parse max_connections '{}': {}".
Result<std::optional<std::int32_t>> get_max_connections(const DvrDatabase& database, std::string_view source_id);

struct ScheduleConflictResult {
    bool has_conflict = false;
    std::vector<DvrSchedule> conflicts;
    std::optional<std::string> message; // "Conflict: " and its parts; none without a conflict
};

Json conflict_result_to_json(const ScheduleConflictResult& result);

// Whether recording `source_id` from `start` to `end` collides with its other
// schedules, its connection limit (1 when none is known) or what is playing.
Result<ScheduleConflictResult> check_schedule_conflicts(const DvrDatabase& database, const PlayingStream& playing,
    std::string_view source_id, std::int64_t start, std::int64_t end);

}
