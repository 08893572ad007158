/*
 * Owns the frameless top-level window, stacks the page over a video slot and turns GTK signals
 * into the callbacks set on the object. Requests go through on_main(), and those that touch the
 * GTK window first test that it still exists. The signal handlers record the state, position and
 * size, which serve later requests and show whether an event really changed something. When GTK
 * destroys the window the handler nulls the pointers, so the object can outlive its window and
 * still answer.
 */
#include "shell/gtk/main_window.h"

#include "shell/gtk/web_page.h"
#include "shell/main_thread.h"
#include "shell/window_fit.h"

#include <gdk/gdkx.h>

#include <algorithm>

namespace kemra::shell {

namespace {

const Error WINDOW_GONE { "window is closed" };

// The monitor a new window opens on: the primary one, else the first.
std::optional<WindowSize> start_monitor_size()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display need not name a primary monitor, in which case the first one stands in.
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return std::nullopt;
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    // Logical pixels, without the scale factor that current_monitor_size() applies, because the
    // default window size is given in logical pixels too.
    return WindowSize { static_cast<std::uint32_t>(area.width), static_cast<std::uint32_t>(area.height) };
}

}

ShellWindow::ShellWindow(MainThread& main_thread, WindowOptions options, std::shared_ptr<WebPage> page)
    : m_main_thread(main_thread)
    , m_options(std::move(options))
    , m_page(std::move(page))
{
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, m_options.title.c_str());
    // The page draws the title bar: its buttons minimise, maximise and close,
    // its empty space moves the window. A window manager's frame would be a second one.
    gtk_window_set_decorated(m_window, FALSE);
    // The page later sizes the window to its start size fitted to the monitor;
    // opening fitted the same way spares the default size that resize, and the
    // painting of a window larger than the screen until then.
    auto size = fit_window_size(m_options.initial_size, start_monitor_size(), m_options.minimum_size);
    gtk_window_set_default_size(m_window, static_cast<gint>(size.width), static_cast<gint>(size.height));
    m_hints.min_width = static_cast<gint>(m_options.minimum_size.width);
    m_hints.min_height = static_cast<gint>(m_options.minimum_size.height);
    apply_hints();

    GtkWidget* overlay = gtk_overlay_new();
    m_overlay = GTK_OVERLAY(overlay);
    // The slot is the overlay's base child and the page lies above it, so what the slot shows is
    // visible only where the page is transparent.
    m_video_slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(m_video_slot, "video-slot");
    gtk_container_add(GTK_CONTAINER(overlay), m_video_slot);
    GtkWidget* view = GTK_WIDGET(m_page->view());
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view);
    gtk_container_add(GTK_CONTAINER(m_window), overlay);

    g_signal_connect(m_window, "window-state-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) {
            auto* window = static_cast<ShellWindow*>(self);
            // The full set of state flags, not just the changed ones; is_fullscreen() and
            // is_minimized() read it.
            window->m_state = event->new_window_state;
            window->geometry_changed();
            return FALSE;
        }),
        this);
    // configure-event also comes for every resize; only a changed position is a move.
    g_signal_connect(m_window, "configure-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEventConfigure* event, gpointer self) {
            auto* window = static_cast<ShellWindow*>(self);
            gint scale = gtk_widget_get_scale_factor(widget);
            // The event gives logical pixels and the callback gets them scaled: at scale 2 an
            // event at 100, 50 is reported as 200, 100.
            WindowPosition position;
            position.x = event->x * scale;
            position.y = event->y * scale;
            // The first event has nothing to compare with, so it only records the position and is
            // not reported as a move.
            bool moved = window->m_last_position
                && (window->m_last_position->x != position.x || window->m_last_position->y != position.y);
            // Stored before the callback runs, so an event set off from inside it is compared with
            // the new position.
            window->m_last_position = position;
            if (moved && window->m_on_moved)
                window->m_on_moved(position);
            // The event's size is in logical pixels, the unit the page lays out in.
            WindowSize size;
            // A negative value would wrap to a huge unsigned one, so it becomes 0.
            size.width = static_cast<std::uint32_t>(event->width > 0 ? event->width : 0);
            size.height = static_cast<std::uint32_t>(event->height > 0 ? event->height : 0);
            // Unlike the position, the first size counts as a change and is reported.
            bool resized = !window->m_last_size
                || window->m_last_size->width != size.width || window->m_last_size->height != size.height;
            window->m_last_size = size;
            if (resized && window->m_on_resized)
                window->m_on_resized(size);
            window->geometry_changed();
            return FALSE;
        }),
        this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer self) {
        auto* window = static_cast<ShellWindow*>(self);
        if (window->m_on_focus)
            window->m_on_focus(true);
        return FALSE;
    }),
        this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer self) {
        auto* window = static_cast<ShellWindow*>(self);
        if (window->m_on_focus)
            window->m_on_focus(false);
        return FALSE;
    }),
        this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
        auto* window = static_cast<ShellWindow*>(self);
        // TRUE stops GTK from going on to destroy the window. Without a callback the window
        // closes.
        bool keep_open = window->m_on_close_request && window->m_on_close_request();
        return keep_open ? TRUE : FALSE;
    }),
        this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
        auto* window = static_cast<ShellWindow*>(self);
        // Cleared before the callback, so code called from it already finds the window gone.
        window->m_window = nullptr;
        window->m_overlay = nullptr;
        if (window->m_on_destroyed)
            window->m_on_destroyed();
    }),
        this);
    // Shows the overlay and what is in it but not the window, which stays hidden until show().
    gtk_widget_show_all(overlay);
}

// The window's own handlers update what it reports only after ours ran, and
// a drag sends many events: one idle pass reads the settled state.
void ShellWindow::geometry_changed()
{
    // A non-zero id means a pass is already queued, so fifty events before the loop is idle lead
    // to one callback.
    if (!m_on_geometry || m_geometry_idle)
        return;
    m_geometry_idle = g_idle_add(+[](gpointer self) -> gboolean {
        auto* window = static_cast<ShellWindow*>(self);
        // Cleared first: a change made inside the callback can then queue a new pass, and the
        // destructor will not try to remove a source that has ended.
        window->m_geometry_idle = 0;
        if (window->alive() && window->m_on_geometry)
            window->m_on_geometry();
        return G_SOURCE_REMOVE;
    },
        this);
}

ShellWindow::~ShellWindow()
{
    // The queued pass holds a bare pointer to this object and must not outlive it.
    if (m_geometry_idle)
        g_source_remove(m_geometry_idle);
    if (m_window) {
        // Disconnected before the destroy, so the handlers do not run on a half-destroyed object.
        // Deleting the object therefore does not call m_on_destroyed.
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

// The return type is deduced, so this definition has to stand before the first method that calls
// it.
template <typename F>
auto ShellWindow::on_main(F work)
{
    return m_main_thread.run_sync(std::move(work));
}

Result<bool> ShellWindow::is_fullscreen()
{
    // Answers from the last window-state-event and needs no live window. A change just asked for
    // shows up only after its event has arrived.
    return on_main([this]() -> Result<bool> { return (m_state & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
}

Result<bool> ShellWindow::is_maximized()
{
    return on_main([this]() -> Result<bool> {
        if (!alive())
            return WINDOW_GONE;
        return gtk_window_is_maximized(m_window) != FALSE;
    });
}

Result<bool> ShellWindow::is_minimized()
{
    return on_main([this]() -> Result<bool> { return (m_state & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

Result<bool> ShellWindow::is_visible()
{
    // A destroyed window counts as not visible; this is a plain false and not an error.
    return on_main([this]() -> Result<bool> { return alive() && gtk_widget_get_visible(GTK_WIDGET(m_window)); });
}

Result<WindowSize> ShellWindow::inner_size()
{
    return on_main([this]() -> Result<WindowSize> {
        if (!alive())
            return WINDOW_GONE;
        gint width = 0, height = 0;
        // Logical pixels, the unit the resize callback also reports.
        gtk_window_get_size(m_window, &width, &height);
        return WindowSize { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) };
    });
}

Result<WindowPosition> ShellWindow::outer_position()
{
    return on_main([this]() -> Result<WindowPosition> {
        if (!alive())
            return WINDOW_GONE;
        gint x = 0, y = 0;
        gtk_window_get_position(m_window, &x, &y);
        // Scaled the same way as the position given to the move callback, so the two can be
        // compared.
        gint scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
        return WindowPosition { x * scale, y * scale };
    });
}

Result<double> ShellWindow::scale_factor()
{
    return on_main([this]() -> Result<double> {
        if (!alive())
            return WINDOW_GONE;
        return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(m_window)));
    });
}

void ShellWindow::apply_hints()
{
    // GTK replaces the earlier hints as a whole, so minimum size and aspect ratio are kept
    // together in m_hints and sent together. Bits missing from m_hint_mask make GTK ignore the
    // matching fields.
    gtk_window_set_geometry_hints(m_window, nullptr, &m_hints, m_hint_mask);
}

GdkMonitor* ShellWindow::current_monitor() const
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
    // A window not yet realized has no GdkWindow, so the primary monitor stands in. The result can
    // be null and callers must check it.
    return gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : gdk_display_get_primary_monitor(display);
}

Result<std::optional<WindowPosition>> ShellWindow::current_monitor_position()
{
    return on_main([this]() -> Result<std::optional<WindowPosition>> {
        if (!alive())
            return WINDOW_GONE;
        GdkMonitor* monitor = current_monitor();
        // No monitor is a success with an empty value; the error is kept for a window that is
        // gone.
        if (!monitor)
            return std::optional<WindowPosition> {};
        GdkRectangle area {};
        gdk_monitor_get_geometry(monitor, &area);
        gint scale = gdk_monitor_get_scale_factor(monitor);
        // A monitor at logical 1920, 0 with scale 2 is reported at 3840, 0.
        return std::optional<WindowPosition> { WindowPosition { area.x * scale, area.y * scale } };
    });
}

Result<WindowSize> ShellWindow::outer_size()
{
    return on_main([this]() -> Result<WindowSize> {
        if (!alive())
            return WINDOW_GONE;
        gint width = 0, height = 0;
        gtk_window_get_size(m_window, &width, &height);
        // Without a frame (or before one is known) the outer size is the inner one.
        if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window))) {
            GdkRectangle frame {};
            gdk_window_get_frame_extents(gdk_window, &frame);
            // The larger value wins, so a frame reported as empty cannot shrink the result: 800 by
            // 600 inside a frame of 810 by 630 gives 810 by 630.
            width = std::max(width, frame.width);
            height = std::max(height, frame.height);
        }
        return WindowSize { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) };
    });
}

Result<bool> ShellWindow::is_always_on_top()
{
    return on_main([this]() -> Result<bool> {
        if (!alive())
            return WINDOW_GONE;
        // The last value set through set_always_on_top(), not what the window manager made of it.
        return m_keep_above;
    });
}

Result<void> ShellWindow::set_always_on_top(bool on_top)
{
    return on_main([this, on_top]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        gtk_window_set_keep_above(m_window, on_top ? TRUE : FALSE);
        m_keep_above = on_top;
        return {};
    });
}

Result<void> ShellWindow::set_min_size(WindowSize size)
{
    return on_main([this, size]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        m_hints.min_width = static_cast<gint>(size.width);
        m_hints.min_height = static_cast<gint>(size.height);
        apply_hints();
        return {};
    });
}

Result<void> ShellWindow::set_aspect_lock(std::optional<double> ratio)
{
    return on_main([this, ratio]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        // Equal minimum and maximum fix width over height: with 1.5, a window 900 wide is 600
        // high. Unlocking clears only the mask bit; the old numbers stay in m_hints unused, and
        // the minimum size is sent again unchanged.
        if (ratio) {
            m_hints.min_aspect = *ratio;
            m_hints.max_aspect = *ratio;
            m_hint_mask = GdkWindowHints(m_hint_mask | GDK_HINT_ASPECT);
        } else {
            m_hint_mask = GdkWindowHints(m_hint_mask & ~GDK_HINT_ASPECT);
        }
        apply_hints();
        return {};
    });
}

Result<std::optional<WindowSize>> ShellWindow::current_monitor_size()
{
    return on_main([this]() -> Result<std::optional<WindowSize>> {
        if (!alive())
            return WINDOW_GONE;
        GdkMonitor* monitor = current_monitor();
        if (!monitor)
            return std::optional<WindowSize> {};
        GdkRectangle area {};
        gdk_monitor_get_geometry(monitor, &area);
        // Physical pixels: a logical 1920 by 1080 at scale 2 gives 3840 by 2160.
        auto scale = static_cast<std::uint32_t>(gdk_monitor_get_scale_factor(monitor));
        return std::optional<WindowSize> { WindowSize { static_cast<std::uint32_t>(area.width) * scale,
            static_cast<std::uint32_t>(area.height) * scale } };
    });
}

// Defines a method that runs one step on the main thread if the window still exists. The variadic
// part lets a step hold several statements, as show does, or a comma outside parentheses.
#define KEMRA_WINDOW_STEP(name, ...)               \
    Result<void> ShellWindow::name()               \
    {                                              \
        return on_main([this]() -> Result<void> {  \
            if (!alive())                          \
                return WINDOW_GONE;                \
            __VA_ARGS__;                           \
            return {};                             \
        });                                        \
    }

// show also deiconifies, since making a minimised window visible does not restore it. destroy
// skips the close question and goes straight to the destroy handler, which nulls m_window.
KEMRA_WINDOW_STEP(maximize, gtk_window_maximize(m_window))
KEMRA_WINDOW_STEP(unmaximize, gtk_window_unmaximize(m_window))
KEMRA_WINDOW_STEP(minimize, gtk_window_iconify(m_window))
KEMRA_WINDOW_STEP(show, gtk_widget_show(GTK_WIDGET(m_window)); gtk_window_deiconify(m_window))
KEMRA_WINDOW_STEP(hide, gtk_widget_hide(GTK_WIDGET(m_window)))
KEMRA_WINDOW_STEP(set_focus, gtk_window_present(m_window))
KEMRA_WINDOW_STEP(destroy, gtk_widget_destroy(GTK_WIDGET(m_window)))

#undef KEMRA_WINDOW_STEP

Result<void> ShellWindow::close()
{
    return on_main([this]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        // Takes the same path as a user's close, through delete-event, so the callback there can
        // keep the window open. Success means only that the close was requested.
        gtk_window_close(m_window);
        return {};
    });
}

Result<void> ShellWindow::set_fullscreen(bool fullscreen)
{
    return on_main([this, fullscreen]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        if (fullscreen)
            gtk_window_fullscreen(m_window);
        else
            gtk_window_unfullscreen(m_window);
        return {};
    });
}

Result<void> ShellWindow::set_size(WindowSize size)
{
    return on_main([this, size]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        gtk_window_resize(m_window, static_cast<gint>(size.width), static_cast<gint>(size.height));
        return {};
    });
}

Result<void> ShellWindow::set_position(WindowPosition position)
{
    return on_main([this, position]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        gint scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
        // Turns the scaled position back into logical pixels. The division drops the remainder: at
        // scale 2, x = 301 moves the window to 150, which outer_position() reads back as 300.
        gtk_window_move(m_window, position.x / scale, position.y / scale);
        return {};
    });
}

Result<void> ShellWindow::set_title(const std::string& title)
{
    return on_main([this, title]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        gtk_window_set_title(m_window, title.c_str());
        return {};
    });
}

Result<void> ShellWindow::start_dragging()
{
    return on_main([this]() -> Result<void> {
        if (!alive())
            return WINDOW_GONE;
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(m_window)));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return Error { "start_dragging: no pointer device" };
        gint x = 0, y = 0;
        // The drag wants the pointer's position on the root window, which this call gives. The 1
        // passed below is the primary mouse button, which the drag treats as held.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(m_window, 1, x, y, GDK_CURRENT_TIME);
        return {};
    });
}

Result<std::uint64_t> ShellWindow::native_handle()
{
    return on_main([this]() -> Result<std::uint64_t> {
        if (!alive())
            return WINDOW_GONE;
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
        // The GdkWindow exists only once the widget has been realized, so a window that was never
        // shown can have no handle yet.
        if (!gdk_window)
            return Error { "window is not realized" };
        // The XID call below is valid only for an X11 window; on another backend, such as Wayland,
        // the request ends here with an error.
        if (!GDK_IS_X11_WINDOW(gdk_window))
            return Error { "Unsupported window handle" };
        return static_cast<std::uint64_t>(gdk_x11_window_get_xid(gdk_window));
    });
}

}
