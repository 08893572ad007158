#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <type_traits>

namespace kemra::shell {

// The thread that owns every GTK and WebKit call. Work produced elsewhere is
// posted to it; post() may be called from any thread.
class MainThread {
public:
    virtual ~MainThread() = default;
    virtual void post(std::function<void()> work) = 0;
    // Runs work on the main thread once `delay` has passed, never before the
    // call returns (also from the main thread itself). Any thread may call it.
    virtual void post_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    virtual bool is_current() const = 0;

    // Runs work on the main thread and waits for its result. Never call it from
    // a task that the main thread itself is waiting for.
    template <typename F>
    auto run_sync(F work) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if (is_current())
            return work();
        std::packaged_task<R()> task(std::move(work));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }
};

}
