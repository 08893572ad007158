#pragma once

#include "epg_streaming/records.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::epg_streaming {

using Clock = std::chrono::steady_clock;

// Whole milliseconds of the monotonic clock between two instants (0 when negative).
std::uint64_t whole_ms(Clock::duration elapsed);
std::uint64_t ms_since(Clock::time_point start);

// Seconds left until `received` reaches `total` at the average rate so far;
// `elapsed` counts only whole seconds.
std::optional<std::uint64_t> download_estimate(
    std::uint64_t received, std::optional<std::uint64_t> total, Clock::duration elapsed);

// Seconds for a further 100,000 rows at the rate so far.
std::optional<std::uint64_t> insert_estimate(std::uint64_t inserted, Clock::duration elapsed);

// Lets a parse progress event through only when more than 100 ms passed since
// the last one (or since the parse started).
class ProgressThrottle {
public:
    explicit ProgressThrottle(Clock::time_point start = Clock::now())
        : m_last_emit(start)
    {
    }

    bool should_emit(Clock::time_point now = Clock::now());

private:
    Clock::time_point m_last_emit;
};

// Where progress events go; a failed emission is ignored by the callers.
using ProgressEmitter = std::function<void(const EpgParseProgress&)>;

// Sends "epg:parse_progress" through the application's events.
ProgressEmitter app_progress_emitter(shell::AppHandle& app);

}
