/*
 * Hands work to GLib's default main context, at once or after a delay, moving each closure to the
 * heap because GLib carries only a raw pointer and frees it through the destroy callback.
 */
#include "shell/gtk/glib_main_thread.h"

#include <glib.h>

#include <algorithm>

namespace kemra::shell {

// Must be built on the main thread: is_current() compares callers with the thread recorded here.
GlibMainThread::GlibMainThread()
    : m_owner(std::this_thread::get_id())
{
}

void GlibMainThread::post(std::function<void()> work)
{
    auto* heap = new std::function<void()>(std::move(work));
    // When the caller already owns the main context, GLib runs the work inside this call, before
    // post() returns.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GlibMainThread::post_after(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto* heap = new std::function<void()>(std::move(work));
    // A negative delay would wrap to a huge unsigned one, so it becomes 0.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool GlibMainThread::is_current() const
{
    return std::this_thread::get_id() == m_owner;
}

}
