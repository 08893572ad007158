#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kemra::dvr {

inline constexpr std::int64_t DAY_SEC = 86400;

// Days between two occurrences of a schedule: "daily" 1, "weekly" 7,
// "every:N" N when N is at least 1. None for a single recording (no text,
// empty, "once") and for any other text; matching is exact.
std::optional<std::int64_t> recurrence_step_days(std::optional<std::string_view> recurrence);

struct Occurrence {
    std::int64_t start = 0;
    std::int64_t end = 0; // 0: no fixed end

    bool operator==(const Occurrence&) const = default;
};

// The first occurrence that starts strictly after `now`, a whole number (at
// least one) of steps after `from`, with the same length; an occurrence
// without an end keeps none. None when the step or the start leaves 64 bits.
std::optional<Occurrence> next_occurrence(Occurrence from, std::int64_t step_days, std::int64_t now);

}
