/*
 * Tallies scan results with atomic increments and turns the totals into a summary with a score.
 * Workers may count at the same time, as each counter is raised on its own. The summary loads the
 * counters one after another, so its figures are sure to agree with each other only once counting
 * has ended.
 */
#include "stream_probe/scan_counters.h"

#include "stream_probe/http_probe.h"

#include <algorithm>
#include <cmath>

namespace kemra::stream_probe {

void ScanCounters::count_status(std::string_view status, std::optional<std::uint64_t> latency_ms)
{
    if (status == status::ALIVE) {
        alive.fetch_add(1);
        // An alive result without a latency stays out of both the sum and the count, so it doesn't
        // pull the average down.
        if (latency_ms) {
            latency_sum_ms.fetch_add(*latency_ms);
            latency_count.fetch_add(1);
        }
    } else if (status == status::DEAD) {
        dead.fetch_add(1);
    } else if (status == status::GEOBLOCKED) {
        geoblocked.fetch_add(1);
    } else if (status == status::DRM) {
        drm.fetch_add(1);
    } else {
        // Takes whatever matched no status above, an unknown one included.
        placeholder.fetch_add(1);
    }
}

void ScanCounters::count_quality(std::string_view label)
{
    // A label that matches none of the three counts as SD.
    if (label == "4K")
        quality_4k.fetch_add(1);
    else if (label == "1080p")
        quality_1080p.fetch_add(1);
    else if (label == "720p")
        quality_720p.fetch_add(1);
    else
        quality_sd.fetch_add(1);
}

double health_score(std::uint64_t total, std::uint64_t alive, std::uint64_t quality_4k, std::uint64_t quality_1080p,
    std::uint64_t quality_720p, std::uint64_t quality_sd, std::optional<std::uint64_t> avg_latency_ms)
{
    // Of 100 channels 80 are alive, all 1080p, at 300 ms on average: 0.4 + 0.27 + 0.15 = 0.82,
    // which scores 8.2.
    auto f = [](std::uint64_t n) { return static_cast<double>(n); };
    double liveness = total > 0 ? 0.5 * f(alive) / f(total) : 0.0;
    double quality = alive > 0
        ? 0.3 * (f(quality_4k) + 0.9 * f(quality_1080p) + 0.75 * f(quality_720p) + 0.5 * f(quality_sd)) / f(alive)
        : 0.0;
    // The cap keeps an average above 1200 ms at zero instead of a negative share.
    double latency = avg_latency_ms ? 0.2 * (1200.0 - std::min(f(*avg_latency_ms), 1200.0)) / 1200.0 : 0.1;
    double raw = std::clamp((liveness + quality + latency) * 10.0, 0.0, 10.0);
    return std::round(raw * 10.0) / 10.0;
}

ProbeSummary summarize(const ScanCounters& counters, std::uint64_t total, std::uint64_t elapsed_ms)
{
    ProbeSummary summary;
    summary.total = total;
    summary.alive = counters.alive;
    summary.dead = counters.dead;
    summary.geoblocked = counters.geoblocked;
    summary.drm = counters.drm;
    summary.placeholder = counters.placeholder;
    summary.quality_4k = counters.quality_4k;
    summary.quality_1080p = counters.quality_1080p;
    summary.quality_720p = counters.quality_720p;
    summary.quality_sd = counters.quality_sd;
    // Guards the division, which drops fractions: 100 ms and 201 ms average to 150.
    if (auto count = counters.latency_count.load(); count > 0)
        summary.avg_latency_ms = counters.latency_sum_ms.load() / count;
    summary.elapsed_ms = elapsed_ms;
    summary.health_score = health_score(total, summary.alive, summary.quality_4k, summary.quality_1080p,
        summary.quality_720p, summary.quality_sd, summary.avg_latency_ms);
    return summary;
}

}
