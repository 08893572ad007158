/*
 * Turns the callbacks of the cast code into things a test can wait for. Outcome makes a future out
 * of a command's reply, and run uses it to send one command and block for the answer. StatusLog
 * stores what a session reports, in order and under a mutex, and wakes tests that wait for a
 * matching status.
 */
#pragma once

#include "cast/cast_manager.h"
#include "cast/playback.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::cast::testing {

using namespace std::chrono_literals;

// A command's outcome as the sender hears it, and how often it was told.
struct Outcome {
    // Shared with every reply handed out, so an answer that comes after the Outcome is gone, such
    // as one later than the limit in run, still has a promise to set. It must be declared before
    // the future, which is made from it.
    std::shared_ptr<std::promise<Result<void>>> promise = std::make_shared<std::promise<Result<void>>>();
    std::shared_future<Result<void>> future = promise->get_future().share();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    CastReply reply() const
    {
        return [promise = promise, calls = calls](Result<void> outcome) {
            // fetch_add returns the count before adding, so only the first answer sets the
            // promise; a second set_value would throw. Further answers still raise the count,
            // which lets a test notice them.
            if (calls->fetch_add(1) == 0)
                promise->set_value(std::move(outcome));
        };
    }
    // "" for success, else the error text; "pending" when nothing came within `limit`.
    std::string text(std::chrono::milliseconds limit = 10s) const
    {
        if (future.wait_for(limit) != std::future_status::ready)
            return "pending";
        // A shared_future can be read repeatedly, so text may be called more than once.
        const auto& outcome = future.get();
        return outcome ? "" : outcome.error().message;
    }
};

inline std::string run(CastManager& manager, CastCommand::Body body)
{
    Outcome outcome;
    send_cast_command(manager, std::move(body), outcome.reply());
    return outcome.text();
}

// The statuses a session reported, in order.
class StatusLog {
public:
    StatusSink sink()
    {
        return [this](const CastStatus& status) {
            {
                std::lock_guard lock(m_mutex);
                m_statuses.push_back(status);
            }
            m_changed.notify_all();
        };
    }
    std::vector<CastStatus> all() const
    {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    // Waits for a status after the first `after` that `match` accepts.
    template <typename Match>
    bool wait_for(Match match, std::size_t after = 0, std::chrono::milliseconds limit = 10s) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            // Every wake-up scans again from `after`. Passing a size() taken before an action
            // leaves out the statuses that were already there.
            for (std::size_t i = after; i < m_statuses.size(); ++i) {
                if (match(m_statuses[i]))
                    return true;
            }
            return false;
        });
    }
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_statuses.size();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<CastStatus> m_statuses;
};

}
