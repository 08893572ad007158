#pragma once

#include "shell/main_thread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kemra::mpv_core {

// Runs work on the main thread and waits for its result at most `limit`, so a
// main loop that has stopped can never hang a player command. The work runs
// even when the wait has given up; its late result goes to `discard` (on the
// main thread).
template <typename R>
std::optional<R> call_on_main(shell::MainThread& main_thread, std::function<R()> work, std::chrono::milliseconds limit,
    std::function<void(R&&)> discard = {})
{
    if (main_thread.is_current())
        return work();
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<R> result;
        bool abandoned { false };
    };
    auto shared = std::make_shared<Shared>();
    main_thread.post([shared, work = std::move(work), discard = std::move(discard)]() mutable {
        R value = work();
        std::unique_lock lock(shared->mutex);
        if (shared->abandoned) {
            lock.unlock();
            if (discard)
                discard(std::move(value));
            return;
        }
        shared->result = std::move(value);
        lock.unlock();
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, limit, [&] { return shared->result.has_value(); })) {
        shared->abandoned = true;
        return std::nullopt;
    }
    return std::move(shared->result);
}

}
