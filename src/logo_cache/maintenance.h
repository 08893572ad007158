#pragma once

#include "core/json.h"
#include "core/result.h"
#include "logo_cache/logo_cache_state.h"

#include <cstdint>

namespace kemra::logo_cache {

// Failed rows are forgotten this long after their last failure (seconds).
inline constexpr std::int64_t FAILED_ROW_LIFETIME_SECONDS = 2'592'000;
inline constexpr std::int64_t SECONDS_PER_DAY = 86'400;

struct LogoCacheStats {
    std::uint64_t total_files = 0;
    std::uint64_t total_bytes = 0;
    bool enabled = false;
    std::uint64_t max_bytes = 0;
    std::uint32_t ttl_days = 0;
};

void to_json(Json& json, const LogoCacheStats& stats);

// Counts and bytes of the stored logos, from the table; the arguments are echoed.
Result<LogoCacheStats> logo_cache_stats(LogoCacheState& state, bool enabled, std::uint64_t max_bytes, std::uint32_t ttl_days);

// Deletes every logo file and every row. The database files are left in place
// and emptied, so a connection another task holds stays usable.
Result<void> clear_logo_cache(LogoCacheState& state);

// Drops logos older than `ttl_days` (0: no age limit), failed rows 30 days after
// their last failure, then the oldest downloads until the stored bytes fit
// `max_bytes` (0: no size limit). `now` is Unix seconds.
Result<void> prune_logo_cache(LogoCacheState& state, std::uint64_t max_bytes, std::uint32_t ttl_days, std::int64_t now);

}
