#pragma once

#include "stream_probe/probe_records.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kemra::stream_probe {

// The running counts of one scan, shared by its workers.
struct ScanCounters {
    std::atomic<std::uint64_t> processed { 0 };
    std::atomic<std::uint64_t> alive { 0 };
    std::atomic<std::uint64_t> dead { 0 };
    std::atomic<std::uint64_t> geoblocked { 0 };
    std::atomic<std::uint64_t> drm { 0 };
    std::atomic<std::uint64_t> placeholder { 0 };
    std::atomic<std::uint64_t> quality_4k { 0 };
    std::atomic<std::uint64_t> quality_1080p { 0 };
    std::atomic<std::uint64_t> quality_720p { 0 };
    std::atomic<std::uint64_t> quality_sd { 0 };
    std::atomic<std::uint64_t> latency_sum_ms { 0 };
    std::atomic<std::uint64_t> latency_count { 0 };

    // Counts a final status; an alive one with its latency.
    void count_status(std::string_view status, std::optional<std::uint64_t> latency_ms);
    void count_quality(std::string_view label);
};

// 0.0 to 10.0 with one decimal: half liveness, 0.3 quality, 0.2 latency
// (a fixed 0.1 when no alive channel had a latency).
double health_score(std::uint64_t total, std::uint64_t alive, std::uint64_t quality_4k, std::uint64_t quality_1080p,
    std::uint64_t quality_720p, std::uint64_t quality_sd, std::optional<std::uint64_t> avg_latency_ms);

// The closing summary from the counters.
ProbeSummary summarize(const ScanCounters& counters, std::uint64_t total, std::uint64_t elapsed_ms);

}
