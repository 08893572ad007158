/*
 * Runs the controller listener on a thread of its own and ties its life to the app. The thread and
 * its running flag live in a state object held by the app, next to the shared registry. Starting
 * sets the flag and spawns the thread, stopping only clears the flag, and joining waits for the
 * loop to notice, so a stop must come before the join.
 */
#include "gamepad/gamepad_listener.h"

#include "core/log.h"
#include "gamepad/controller_registry.h"
#include "gamepad/debug_switches.h"
#include "gamepad/sdl_backend.h"
#include "gamepad/standard_listener.h"
#include "shell/app_handle.h"

#include <pthread.h>

#include <atomic>
#include <thread>

namespace kemra::gamepad {

namespace {

constexpr auto IDLE_SLEEP = std::chrono::milliseconds(10);

// The listener thread of the app and the flag it runs by.
struct GamepadListenerState {
    std::atomic<bool> running { false };
    std::mutex mutex; // the thread object
    std::thread thread;

    // The orderly exit has stopped and joined it already; this only keeps a
    // forgotten thread from ending the process.
    ~GamepadListenerState()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
};

std::shared_ptr<GamepadListenerState> listener_state(shell::AppHandle& app)
{
    if (!app.state<GamepadListenerState>())
        app.manage(std::make_shared<GamepadListenerState>());
    return app.state<GamepadListenerState>();
}

// The state and registry are held by shared pointers, but `app` is a plain reference and must
// outlive the thread.
void listener_thread(shell::AppHandle& app, std::shared_ptr<GamepadListenerState> state,
    std::shared_ptr<ControllerRegistry> registry)
{
    pthread_setname_np(pthread_self(), "kemra-gamepad");
    auto logger = log::logger("kemra::gamepad");
    // Made here because SDL is to be used on the thread that initialised it. Declared before the
    // listener, it is also destroyed after it.
    auto backend = make_sdl_backend();
    if (!backend) {
        logger->warn("[gamepad] The controller library failed to initialise: {}", backend.error().message);
        state->running = false; // a later start may try again
        return;
    }
    StandardListener listener(*backend.value(), *registry,
        { [&app](std::string_view event, const Json& payload) { (void)app.emit(event, payload); },
            [] { return Clock::now(); }, gamepad_debug_on() });
    listener.begin();
    while (state->running.load(std::memory_order_acquire)) {
        // Sleeps only when a pass returns false; otherwise the next pass follows at once.
        if (!listener.pass())
            std::this_thread::sleep_for(IDLE_SLEEP);
    }
    logger->info("[gamepad] Background listener stopped.");
}

}

std::shared_ptr<ControllerRegistry> controller_registry(shell::AppHandle& app)
{
    if (!app.state<ControllerRegistry>())
        app.manage(std::make_shared<ControllerRegistry>());
    return app.state<ControllerRegistry>();
}

Result<void> start_gamepad_listener(shell::AppHandle& app)
{
    auto state = listener_state(app);
    // The exchange lets just one of several simultaneous callers go on to create a thread.
    if (state->running.exchange(true))
        return {};
    std::lock_guard lock(state->mutex);
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (state->thread.joinable())
        state->thread.join(); // an earlier thread that could not start the library
    try {
        state->thread = std::thread(listener_thread, std::ref(app), state, controller_registry(app));
    } catch (const std::system_error&) {
        // Cleared so that a later start is not taken for one already running.
        state->running = false;
        return Error { "failed to spawn kemra-gamepad thread" };
    }
    return {};
}

void stop_gamepad_listener(shell::AppHandle& app)
{
    if (auto state = app.state<GamepadListenerState>())
        state->running.store(false, std::memory_order_release);
}

void join_gamepad_listener(shell::AppHandle& app)
{
    auto state = app.state<GamepadListenerState>();
    if (!state)
        return;
    // Keeps a concurrent start from replacing the thread object during the join.
    std::lock_guard lock(state->mutex);
    if (state->thread.joinable())
        state->thread.join();
}

}
