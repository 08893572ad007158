/*
 * Runs one background thread that scans for HID gamepads every five seconds until told to stop.
 * The thread, its running flag and the listener it builds live in one state object held by the
 * app, and one mutex covers them. Starting creates that state and the thread, stopping clears the
 * flag and wakes the thread, and joining waits for its end. Call stop before join, or the join
 * waits on a loop that has no reason to end.
 */
#include "raw_hid_gamepad/raw_hid_listener.h"

#include "core/log.h"
#include "gamepad/debug_switches.h"
#include "gamepad/gamepad_listener.h"
#include "raw_hid_gamepad/hid_listener.h"
#include "shell/app_handle.h"

#include <pthread.h>

#include <condition_variable>
#include <thread>

namespace kemra::raw_hid_gamepad {

namespace {

constexpr auto SCAN_INTERVAL = std::chrono::seconds(5);

struct RawHidState {
    std::mutex mutex; // everything below
    std::condition_variable wake;
    bool running { false };
    std::thread thread;
    std::shared_ptr<HidListener> listener;

    // The orderly exit has stopped and joined it already; this only keeps a
    // forgotten thread from ending the process.
    ~RawHidState()
    {
        {
            std::lock_guard lock(mutex);
            running = false;
            if (listener)
                listener->stop_readers();
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

std::shared_ptr<RawHidState> hid_state(shell::AppHandle& app)
{
    // Only a start creates the state; stop and join look it up and do nothing when there is none.
    if (!app.state<RawHidState>())
        app.manage(std::make_shared<RawHidState>());
    return app.state<RawHidState>();
}

void listener_thread(shell::AppHandle& app, std::shared_ptr<RawHidState> state)
{
    pthread_setname_np(pthread_self(), "kemra-hid-gamepa");
    auto logger = log::logger("kemra::raw_hid_gamepad");
    auto backend = make_hidapi_backend();
    if (!backend) {
        logger->warn("[raw-hid] Failed to init HID API: {}", backend.error().message);
        std::lock_guard lock(state->mutex);
        // Clearing the flag lets a later start try again instead of taking this ended thread for a
        // running one.
        state->running = false;
        return;
    }
    // The event callback holds a bare reference to the app, so the app must outlive this thread.
    auto listener = std::make_shared<HidListener>(backend.value(), gamepad::controller_registry(app),
        HidListener::Options { [&app](std::string_view event, const Json& payload) { (void)app.emit(event, payload); },
            [] { return gamepad::Clock::now(); }, gamepad::hid_debug_on() });
    {
        std::lock_guard lock(state->mutex);
        // Published under the mutex so that a stop can reach the readers without waiting for this
        // thread.
        state->listener = listener;
    }
    std::unique_lock lock(state->mutex);
    while (state->running) {
        // The scan runs without the mutex, so a stop can get in while it is under way.
        lock.unlock();
        listener->scan();
        lock.lock();
        // Ends early only when the flag is cleared; after five seconds with the flag still set,
        // the loop scans again.
        state->wake.wait_for(lock, SCAN_INTERVAL, [&] { return !state->running; });
    }
    lock.unlock();
    // Needed even after a stop, which finds no listener to act on if it came before the listener
    // was published.
    listener->stop_readers();
    listener->join_readers();
    logger->info("[raw-hid] Listener stopped.");
}

}

Result<void> start_raw_hid_gamepad(shell::AppHandle& app)
{
    auto state = hid_state(app);
    std::lock_guard lock(state->mutex);
    if (state->running)
        return {};
    if (state->thread.joinable())
        state->thread.join(); // an earlier thread that could not start hidapi
    // Set before the thread exists, because its loop ends at once when it finds the flag false.
    state->running = true;
    try {
        state->thread = std::thread(listener_thread, std::ref(app), state);
    } catch (const std::system_error&) {
        state->running = false;
        return Error { "failed to spawn kemra-hid-gamepad thread" };
    }
    return {};
}

void stop_raw_hid_gamepad(shell::AppHandle& app)
{
    auto state = app.state<RawHidState>();
    if (!state)
        return;
    std::lock_guard lock(state->mutex);
    state->running = false;
    if (state->listener)
        state->listener->stop_readers();
    state->wake.notify_all();
}

void join_raw_hid_gamepad(shell::AppHandle& app)
{
    auto state = app.state<RawHidState>();
    if (!state)
        return;
    std::thread thread;
    {
        std::lock_guard lock(state->mutex);
        // Taken out under the mutex but joined without it, as the thread needs the mutex to leave
        // its loop.
        thread = std::move(state->thread);
    }
    if (thread.joinable())
        thread.join();
}

}
