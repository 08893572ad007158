/*
 * Keeps the shell's shared registries and the callbacks that end the program. One mutex guards
 * both label maps and both exit callbacks, and lookups hand out shared pointers, so a window or
 * view stays alive for its user even after another thread has removed it from the map. Callbacks
 * are copied under the lock and called after it is released, which lets them call back into this
 * object.
 */
#include "shell/app_handle.h"

#include "shell/child_web_view.h"
#include "shell/store.h"
#include "shell/window_control.h"

namespace kemra::shell {

AppHandle::AppHandle(platform::AppPaths paths, MainThread& main_thread, unsigned task_threads)
    : m_paths(std::move(paths))
    , m_main_thread(main_thread)
    , m_events(main_thread)
    , m_stores(std::make_unique<StoreRegistry>(m_paths.data))
    , m_runtime(task_threads)
{
}

AppHandle::~AppHandle()
{
    // Done in the body, while every member is still alive, because member destructors run only
    // after it.
    m_runtime.shutdown();
}

void AppHandle::add_window(std::shared_ptr<WindowControl> window)
{
    std::lock_guard lock(m_mutex);
    auto label = window->label();
    m_windows[label] = std::move(window);
}

void AppHandle::remove_window(const std::string& label)
{
    std::lock_guard lock(m_mutex);
    m_windows.erase(label);
}

std::shared_ptr<WindowControl> AppHandle::window(const std::string& label) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

void AppHandle::add_web_view(std::shared_ptr<ChildWebView> view)
{
    std::lock_guard lock(m_mutex);
    // The label is copied before the pointer is moved away. A view already registered under the
    // same label is replaced.
    auto label = view->label();
    m_web_views[label] = std::move(view);
}

void AppHandle::remove_web_view(const std::string& label)
{
    // Declared outside the locked block so that it is destroyed after the mutex is released: a
    // view destructor that calls back into this registry would otherwise deadlock.
    std::shared_ptr<ChildWebView> dropped;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_web_views.find(label);
        if (it == m_web_views.end())
            return;
        dropped = std::move(it->second);
        m_web_views.erase(it);
    }
    // The last reference may go here, outside the lock.
}

std::shared_ptr<ChildWebView> AppHandle::web_view(const std::string& label) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_web_views.find(label);
    return it == m_web_views.end() ? nullptr : it->second;
}

void AppHandle::set_exit_handler(std::function<void(int, ExitCause)> handler)
{
    std::lock_guard lock(m_mutex);
    m_exit_handler = std::move(handler);
}

void AppHandle::set_exit_handler(std::function<void(int)> handler)
{
    set_exit_handler([handler = std::move(handler)](int code, ExitCause) { handler(code); });
}

void AppHandle::exit(int code, ExitCause cause)
{
    std::function<void(int, ExitCause)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_exit_handler;
    }
    // Without a handler the request does nothing. The guard is not asked here; that is the
    // separate call exit_allowed.
    if (handler)
        handler(code, cause);
}

void AppHandle::set_exit_guard(std::function<bool(int, ExitCause)> guard)
{
    std::lock_guard lock(m_mutex);
    m_exit_guard = std::move(guard);
}

bool AppHandle::exit_allowed(int code, ExitCause cause)
{
    std::function<bool(int, ExitCause)> guard;
    {
        std::lock_guard lock(m_mutex);
        guard = m_exit_guard;
    }
    return !guard || guard(code, cause);
}

}
