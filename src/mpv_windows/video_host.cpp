/*
 * Creates and positions the X11 window that mpv draws into. main_video_host builds it once and
 * keeps it in MpvState; place_video_host then hands it a placement. Both pass the GTK and Xlib
 * work to the main thread and wait at most five seconds for it. The host remembers its last
 * placement and applies it again when GTK lays out the main window, so a filling video keeps up
 * with a resize without a new call.
 */
#include "mpv_windows/video_host.h"

#include "mpv_core/main_thread_call.h"
#include "mpv_windows/mpv_state.h"
#include "shell/app_handle.h"
#include "shell/gtk/main_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace kemra::mpv_windows {

namespace {

using namespace std::chrono_literals;
constexpr auto MAIN_THREAD_LIMIT = 5s;

// A plain X11 window, child of the main window's own X window. GTK draws the
// page into that window itself, so a child X window sits above the page
// where it shows, and nothing GTK does restacks it. It lives on GDK's display
// connection, so it lasts as long as the program's connection to the display.
class X11VideoHost final : public VideoHost {
public:
    X11VideoHost(GtkWidget* toplevel, ::Display* display, ::Window window)
        : m_toplevel(toplevel)
        , m_display(display)
        , m_window(window)
    {
        // GObject sets m_toplevel to null when the main window goes away, so later calls see null
        // instead of a dangling pointer. It keeps the address of the field, which is why the
        // destructor has to unregister it.
        g_object_add_weak_pointer(G_OBJECT(m_toplevel), reinterpret_cast<gpointer*>(&m_toplevel));
        m_handler = g_signal_connect(m_toplevel, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
            static_cast<X11VideoHost*>(self)->apply();
        }),
            this);
        apply();
    }
    // Only detaches from GTK, since the signal holds a raw pointer to this object. The X window is
    // not removed here; destroy() does that.
    ~X11VideoHost() override
    {
        if (m_toplevel) {
            g_signal_handler_disconnect(m_toplevel, m_handler);
            g_object_remove_weak_pointer(G_OBJECT(m_toplevel), reinterpret_cast<gpointer*>(&m_toplevel));
        }
    }

    std::uint64_t xid() const override { return m_window; }

    void place(const mpv_core::VideoPlacement& placement) override
    {
        m_placement = placement;
        apply();
    }

    void destroy() override
    {
        if (m_window == 0)
            return;
        // X destroys a child along with its parent, so once the main window's X window is gone the
        // id is no longer valid and is just forgotten.
        if (m_toplevel && gtk_widget_get_window(m_toplevel)) {
            XDestroyWindow(m_display, m_window);
            XFlush(m_display);
        }
        // Zero marks the host as gone: later placements draw nothing and shown_rectangle gives
        // none.
        m_window = 0;
    }

    std::optional<mpv_core::VideoPlacement> shown_rectangle() const override
    {
        if (m_window == 0 || !m_toplevel || !gtk_widget_get_window(m_toplevel))
            return std::nullopt;
        XWindowAttributes attributes {};
        // Viewable also requires the parent windows to be mapped, so a hidden main window gives
        // none as well.
        if (!XGetWindowAttributes(m_display, m_window, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        return mpv_core::VideoPlacement { m_placement.fill, attributes.x, attributes.y,
            static_cast<std::uint32_t>(attributes.width), static_cast<std::uint32_t>(attributes.height) };
    }

private:
    // Sizes in physical pixels; a fill follows the window's client area.
    void apply()
    {
        if (m_window == 0 || !m_toplevel)
            return;
        GdkWindow* top = gtk_widget_get_window(m_toplevel);
        if (!top)
            return;
        if (m_placement.empty()) {
            XUnmapWindow(m_display, m_window);
            XFlush(m_display);
            return;
        }
        int x = m_placement.x, y = m_placement.y;
        unsigned width = m_placement.width, height = m_placement.height;
        // GDK reports logical sizes and X takes pixels: 800 by 600 at scale 2 becomes 1600 by
        // 1200.
        if (m_placement.fill) {
            int scale = gdk_window_get_scale_factor(top);
            x = 0;
            y = 0;
            width = static_cast<unsigned>(std::max(1, gdk_window_get_width(top) * scale));
            height = static_cast<unsigned>(std::max(1, gdk_window_get_height(top) * scale));
        }
        // X rejects a zero size, so 0 by 90 becomes 1 by 90. The flush below sends the buffered
        // requests now rather than when something else next uses the connection.
        XMoveResizeWindow(m_display, m_window, x, y, std::max(1u, width), std::max(1u, height));
        XMapRaised(m_display, m_window);
        XFlush(m_display);
    }

    GtkWidget* m_toplevel;
    ::Display* m_display;
    ::Window m_window;
    gulong m_handler { 0 };
    mpv_core::VideoPlacement m_placement;
};

}

Result<std::shared_ptr<VideoHost>> VideoHost::create(shell::ShellWindow& window)
{
    GtkWindow* toplevel = window.gtk_window();
    if (!toplevel)
        return Error { "window is closed" };
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(toplevel));
    if (!top || !GDK_IS_X11_WINDOW(top))
        return Error { "Unsupported window handle type" };
    ::Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(top));
    ::Window parent = gdk_x11_window_get_xid(top);
    ::Window host = XCreateSimpleWindow(display, parent, 0, 0, 1, 1, 0, 0, BlackPixel(display, DefaultScreen(display)));
    if (host == 0)
        return Error { "could not create the video window" };
    return std::shared_ptr<VideoHost>(std::make_shared<X11VideoHost>(GTK_WIDGET(toplevel), display, host));
}

Result<std::shared_ptr<VideoHost>> main_video_host(shell::AppHandle& app)
{
    auto state = app.state<MpvState>();
    if (!state)
        return Error { "the sidecar state is not managed" };
    if (auto existing = state->video_host.get())
        return existing;
    auto window = std::dynamic_pointer_cast<shell::ShellWindow>(app.main_window());
    if (!window)
        return Error { app.main_window() ? "Unsupported window handle type" : "Main window not found" };
    // If the host is created only after the wait has run out, no one would own it, so the late
    // callback destroys it. The outer result is empty on a timeout; the inner one carries an error
    // from create.
    auto created = mpv_core::call_on_main<Result<std::shared_ptr<VideoHost>>>(
        app.main_thread(), [window] { return VideoHost::create(*window); }, MAIN_THREAD_LIMIT,
        [](Result<std::shared_ptr<VideoHost>>&& late) {
            if (late)
                late.value()->destroy();
        });
    if (!created)
        return Error { "the main thread did not answer" };
    if (!*created)
        return created->release_error();
    auto host = created->release_value();
    state->video_host.set(host);
    return host;
}

Result<void> place_video_host(shell::AppHandle& app, const mpv_core::VideoPlacement& placement)
{
    auto host = KEMRA_TRY(main_video_host(app));
    // The lambda holds its own copies, so it can still run after this call has given up waiting.
    auto done = mpv_core::call_on_main<bool>(app.main_thread(), [host, placement] {
        host->place(placement);
        return true;
    }, MAIN_THREAD_LIMIT, {});
    if (!done)
        return Error { "the main thread did not answer" };
    return {};
}

}
