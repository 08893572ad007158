#pragma once

#include "core/result.h"
#include "epg_streaming/records.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::epg_streaming {

inline constexpr const char* TIMING_LOG_FILE = "epg_timings.jsonl";
inline constexpr const char* TIMING_ENV = "KEMRA_EPG_TIMING";

// Whether KEMRA_EPG_TIMING is set (any value that is valid text); read once.
bool epg_timing_enabled();

// The run totals since the last summary; one managed instance per process.
struct EpgTimingTotals {
    std::mutex mutex;
    std::uint64_t sources = 0;
    std::uint64_t total_inserted = 0;
    std::uint64_t sum_download_ms = 0;
    std::uint64_t sum_parse_ms = 0;
    std::uint64_t sum_insert_ms = 0;
    std::uint64_t sum_lock_wait_ms = 0;
    std::uint64_t sum_total_ms = 0;
    std::optional<std::chrono::system_clock::time_point> first_time;
    std::optional<std::chrono::system_clock::time_point> last_time;
};

// Appends one line per imported source (only with timing on); never fails.
void append_epg_timing_record(shell::AppHandle& app, std::string_view source_id, std::string_view source_name,
    std::string_view url, const EpgImportResult& result);

// Appends the run's summary and starts a new run.
Result<void> append_epg_run_summary(shell::AppHandle& app, std::optional<std::uint64_t> alignment_max_ms,
    std::optional<std::uint64_t> sources_ok, std::optional<std::uint64_t> sources_failed);

// The instant in RFC 3339 with "+00:00" and as many fraction digits (0, 3, 6 or 9) as it needs.
std::string timing_timestamp(std::chrono::system_clock::time_point instant);

// For the tests: whether timing is on is fixed at first use, so they set it here.
void set_epg_timing_enabled_for_tests(bool enabled);

}
