/*
 * Does the timing arithmetic behind progress events: elapsed time clamped at zero, remaining
 * seconds worked out from an average rate, and a throttle that spaces events out. Both estimates
 * count whole seconds and give no value until the first one has passed.
 */
#include "epg_streaming/progress.h"

#include "shell/app_handle.h"

#include <cmath>
#include <limits>

namespace kemra::epg_streaming {

namespace {

constexpr std::uint64_t ASSUMED_REMAINING_ROWS = 100'000;
constexpr std::chrono::milliseconds THROTTLE_INTERVAL { 100 };

std::uint64_t saturate(double value)
{
    if (std::isnan(value))
        return 0;
    // Casting a double outside the integer's range is undefined, so large values and infinity stop
    // here. With nothing received yet the rate is 0 and the division gives infinity.
    if (value >= 18446744073709551616.0) // 2^64
        return std::numeric_limits<std::uint64_t>::max();
    if (value <= 0)
        return 0;
    return static_cast<std::uint64_t>(value);
}

std::uint64_t whole_seconds(Clock::duration elapsed)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}

std::uint64_t whole_ms(Clock::duration elapsed)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::uint64_t ms_since(Clock::time_point start)
{
    return whole_ms(Clock::now() - start);
}

std::optional<std::uint64_t> download_estimate(
    std::uint64_t received, std::optional<std::uint64_t> total, Clock::duration elapsed)
{
    auto secs = whole_seconds(elapsed);
    if (secs == 0 || !total)
        return std::nullopt;
    if (received >= *total)
        return 0;
    // 300 of 1,000 bytes after 2.9 s: 2 whole seconds, 150 bytes per second, 700 / 150 = 4.67,
    // answered as 4.
    double rate = static_cast<double>(received) / static_cast<double>(secs);
    return saturate(static_cast<double>(*total - received) / rate);
}

std::optional<std::uint64_t> insert_estimate(std::uint64_t inserted, Clock::duration elapsed)
{
    auto secs = whole_seconds(elapsed);
    if (inserted == 0 || secs == 0)
        return std::nullopt;
    double rate = static_cast<double>(inserted) / static_cast<double>(secs);
    return saturate(static_cast<double>(ASSUMED_REMAINING_ROWS) / rate);
}

bool ProgressThrottle::should_emit(Clock::time_point now)
{
    // 100.9 ms counts as 100 and is held back; a refused call leaves the last emission time
    // unchanged.
    if (whole_ms(now - m_last_emit) <= static_cast<std::uint64_t>(THROTTLE_INTERVAL.count()))
        return false;
    m_last_emit = now;
    return true;
}

ProgressEmitter app_progress_emitter(shell::AppHandle& app)
{
    // The emitter holds a reference, so the application handle must outlive it.
    return [&app](const EpgParseProgress& progress) { (void)app.emit(PARSE_PROGRESS_EVENT, to_json(progress)); };
}

}
