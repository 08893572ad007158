#include "mpv_windows/video_host.h"

#include "mpv_core/main_thread_call.h"
#include "mpv_core/video_stage.h"
#include "mpv_windows/mpv_state.h"
#include "shell/app_handle.h"
#include "shell/gtk/main_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <utility>

namespace kemra::mpv_windows {

namespace {

using namespace std::chrono_literals;
constexpr auto MAIN_THREAD_LIMIT = 5s;

// Shared by the host object and its widget, so that neither outlives what
// the other still reads: the stage reads the placement while laying out.
struct HostCell {
    GtkWidget* area { nullptr };
    mpv_core::VideoPlacement placement;
};

class X11VideoHost final : public VideoHost {
public:
    X11VideoHost(GtkWidget* area, std::uint64_t xid)
        : m_cell(std::make_shared<HostCell>())
        , m_xid(xid)
    {
        m_cell->area = area;
        mpv_core::set_stage_placement(area, &m_cell->placement);
        g_object_set_data_full(G_OBJECT(area), "kemra-host-cell", new std::shared_ptr<HostCell>(m_cell),
            +[](gpointer data) { delete static_cast<std::shared_ptr<HostCell>*>(data); });
        g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer cell) {
            static_cast<HostCell*>(cell)->area = nullptr;
        }),
            m_cell.get());
    }

    std::uint64_t xid() const override { return m_xid; }

    void place(const mpv_core::VideoPlacement& placement) override
    {
        m_cell->placement = placement;
        if (!m_cell->area)
            return;
        gtk_widget_set_child_visible(m_cell->area, placement.empty() ? FALSE : TRUE);
        if (GtkWidget* stage = gtk_widget_get_parent(m_cell->area))
            gtk_widget_queue_resize(stage);
    }

    void destroy() override
    {
        if (GtkWidget* area = std::exchange(m_cell->area, nullptr))
            gtk_widget_destroy(area);
    }

    std::optional<mpv_core::VideoPlacement> shown_rectangle() const override
    {
        GtkWidget* area = m_cell->area;
        if (!area || !gtk_widget_get_child_visible(area) || !gtk_widget_get_mapped(area))
            return std::nullopt;
        GdkWindow* own = gtk_widget_get_window(area);
        GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(area));
        if (!own || !top)
            return std::nullopt;
        gint own_x = 0, own_y = 0, top_x = 0, top_y = 0;
        gdk_window_get_origin(own, &own_x, &own_y);
        gdk_window_get_origin(top, &top_x, &top_y);
        gint scale = gtk_widget_get_scale_factor(area);
        return mpv_core::VideoPlacement { m_cell->placement.fill, (own_x - top_x) * scale, (own_y - top_y) * scale,
            static_cast<std::uint32_t>(gtk_widget_get_allocated_width(area) * scale),
            static_cast<std::uint32_t>(gtk_widget_get_allocated_height(area) * scale) };
    }

private:
    std::shared_ptr<HostCell> m_cell;
    std::uint64_t m_xid;
};

}

Result<std::shared_ptr<VideoHost>> VideoHost::create(shell::ShellWindow& window)
{
    if (!window.gtk_window())
        return Error { "window is closed" };
    GtkOverlay* stage = mpv_core::video_stage(window);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_name(area, "sidecar-video-host");
    // Black until mpv draws, never the page's colours.
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cairo, gpointer) -> gboolean {
        cairo_set_source_rgb(cairo, 0, 0, 0);
        cairo_paint(cairo);
        return TRUE;
    }),
        nullptr);
    gtk_overlay_add_overlay(stage, area);
    gtk_widget_show(area);
    gtk_widget_realize(area);
    GdkWindow* own = gtk_widget_get_window(area);
    if (!own || !GDK_IS_X11_WINDOW(own) || !gdk_window_ensure_native(own)) {
        gtk_widget_destroy(area);
        return Error { "Unsupported window handle type" };
    }
    auto xid = static_cast<std::uint64_t>(gdk_x11_window_get_xid(own));
    return std::shared_ptr<VideoHost>(std::make_shared<X11VideoHost>(area, xid));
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
    auto done = mpv_core::call_on_main<bool>(app.main_thread(), [host, placement] {
        host->place(placement);
        return true;
    }, MAIN_THREAD_LIMIT, {});
    if (!done)
        return Error { "the main thread did not answer" };
    return {};
}

}
