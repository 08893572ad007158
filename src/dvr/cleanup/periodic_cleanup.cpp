/*
 * Repeats the storage clean-up on a fixed timetable until a stop is requested.
 */
#include "dvr/cleanup/periodic_cleanup.h"

#include "core/log.h"

#include <condition_variable>
#include <mutex>

namespace kemra::dvr {

void periodic_cleanup_task(CleanupManager manager, std::stop_token stop, std::chrono::milliseconds period)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex);
            // The predicate is never true, so only the deadline or a stop request ends the wait,
            // not a stray wake-up.
            wake.wait_until(lock, stop, next, [] { return false; });
        }
        if (stop.stop_requested())
            return;
        // Counted from the planned time, not from now, so delays do not add up.
        next += period;
        auto run = manager.run_storage_cleanup();
        if (!run)
            log::logger("kemra::dvr")->error("Cleanup failed: {}", run.error().message);
    }
}

}
