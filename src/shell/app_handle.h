#pragma once

#include "core/json.h"
#include "core/result.h"
#include "platform/paths.h"
#include "shell/event_hub.h"
#include "shell/state_registry.h"
#include "shell/task_runtime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kemra::shell {

class ChildWebView;
class MainThread;
class StoreRegistry;
class WindowControl;

inline constexpr const char* APP_NAME = "Kemra";
inline constexpr const char* APP_VERSION = "2.5.6";
inline constexpr const char* MAIN_WINDOW_LABEL = "main";

// Why the program is asked to end: a request of the user or the page, which the
// exit guard may refuse, or a termination signal, which it may not.
enum class ExitCause : std::uint8_t { Request, Signal };

// What every command handler reaches the shell through: managed state, events,
// windows, the task runtime, the store files and the application's folders.
class AppHandle {
public:
    AppHandle(platform::AppPaths paths, MainThread& main_thread, unsigned task_threads = 0);
    ~AppHandle();

    AppHandle(const AppHandle&) = delete;
    AppHandle& operator=(const AppHandle&) = delete;

    const platform::AppPaths& paths() const { return m_paths; }
    StateRegistry& states() { return m_states; }
    MainThread& main_thread() { return m_main_thread; }
    TaskRuntime& runtime() { return m_runtime; }
    EventHub& events() { return m_events; }
    StoreRegistry& stores() { return *m_stores; }

    template <typename T>
    bool manage(std::shared_ptr<T> state) { return m_states.manage(std::move(state)); }
    template <typename T>
    std::shared_ptr<T> state() const { return m_states.get<T>(); }

    Result<void> emit(std::string_view event, const Json& payload) { return m_events.emit(event, payload); }

    void add_window(std::shared_ptr<WindowControl> window);
    void remove_window(const std::string& label);
    std::shared_ptr<WindowControl> window(const std::string& label) const;
    std::shared_ptr<WindowControl> main_window() const { return window(MAIN_WINDOW_LABEL); }

    // The registry of child web views (remote pages laid over a window), by label.
    void add_web_view(std::shared_ptr<ChildWebView> view);
    void remove_web_view(const std::string& label);
    std::shared_ptr<ChildWebView> web_view(const std::string& label) const;

    // Ends the event loop; installed by the GTK application.
    void set_exit_handler(std::function<void(int, ExitCause)> handler);
    void set_exit_handler(std::function<void(int)> handler);
    void exit(int code, ExitCause cause = ExitCause::Request);

    // Judges every exit request on the main thread before the loop ends: an
    // answer of false cancels it. Installed once setup has run.
    void set_exit_guard(std::function<bool(int, ExitCause)> guard);
    // True when no guard is installed or the guard lets the exit go ahead.
    bool exit_allowed(int code, ExitCause cause);

private:
    platform::AppPaths m_paths;
    MainThread& m_main_thread;
    EventHub m_events;
    // After the event hub: states whose threads still emit while they stop
    // are gone before it is.
    StateRegistry m_states;
    std::unique_ptr<StoreRegistry> m_stores;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<WindowControl>> m_windows;
    std::map<std::string, std::shared_ptr<ChildWebView>> m_web_views;
    std::function<void(int, ExitCause)> m_exit_handler;
    std::function<bool(int, ExitCause)> m_exit_guard;
    // Last: its destructor waits for running tasks, which may still use the members above.
    TaskRuntime m_runtime;
};

}
