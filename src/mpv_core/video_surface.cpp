/*
 * Shows libmpv's video in GTK GL areas stacked on an overlay in the window's video slot. Creating
 * a surface builds the area and a Link, the state shared by the widget's signal handlers, libmpv's
 * update callback and the surface object; attaching a player then creates its render context in
 * the area's GL context. An update from libmpv travels through an idle callback to the main loop,
 * which queues a render, and the render handler draws the frame. Placing stores a rectangle that
 * the overlay reads at its next layout. Teardown goes through free_context, whether the owner or
 * the window starts it.
 */
#include "mpv_core/video_surface.h"

#include <epoxy/gl.h>
#include <epoxy/egl.h>
#include <epoxy/glx.h>

#include "core/log.h"
#include "mpv_core/lib_error.h"
#include "mpv_core/mpv_handle.h"
#include "shell/gtk/main_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <atomic>

namespace kemra::mpv_core {

namespace {

// The first key sits on the slot and finds its stage again; the second sits on each child and
// points to its placement. Both hold bare pointers without ownership.
constexpr const char* STAGE_KEY = "kemra-video-stage";
constexpr const char* PLACEMENT_KEY = "kemra-video-placement";

// libmpv looks up its GL functions here, and the lookup must match the system that made the
// context: GLX on X11, EGL elsewhere.
void* gl_proc_address(void*, const char* name)
{
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Answers the overlay's request for a child's rectangle. FALSE leaves a child without a placement
// to GTK's default layout.
gboolean position_child(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer)
{
    auto* placement = static_cast<VideoPlacement*>(g_object_get_data(G_OBJECT(child), PLACEMENT_KEY));
    if (!placement)
        return FALSE;
    GtkAllocation stage;
    gtk_widget_get_allocation(GTK_WIDGET(overlay), &stage);
    if (placement->fill) {
        *allocation = { 0, 0, stage.width, stage.height };
        return TRUE;
    }
    // Placements are in physical pixels, GTK allocations in logical ones. At scale 2, x 101 and
    // width 641 become 50 and 320; a width of 1 would become 0 and is raised to 1.
    int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(overlay)));
    allocation->x = placement->x / scale;
    allocation->y = placement->y / scale;
    allocation->width = std::max(1, static_cast<int>(placement->width) / scale);
    allocation->height = std::max(1, static_cast<int>(placement->height) / scale);
    return TRUE;
}

// The stage: an overlay filling the window's video slot whose children sit at
// the rectangle the player asks for, without ever growing the window.
GtkOverlay* video_stage(shell::ShellWindow& window)
{
    GtkContainer* slot = window.video_slot();
    // Every surface of a window shares one stage, which is what lets the main picture and the
    // viewers be ordered against each other.
    if (auto* existing = g_object_get_data(G_OBJECT(slot), STAGE_KEY))
        return GTK_OVERLAY(existing);
    GtkWidget* stage = gtk_overlay_new();
    gtk_widget_set_name(stage, "video-stage");
    gtk_widget_set_hexpand(stage, TRUE);
    gtk_widget_set_vexpand(stage, TRUE);
    g_signal_connect(stage, "get-child-position", G_CALLBACK(position_child), nullptr);
    if (GTK_IS_BOX(slot))
        gtk_box_pack_start(GTK_BOX(slot), stage, TRUE, TRUE, 0);
    else
        gtk_container_add(slot, stage);
    gtk_widget_show(stage);
    g_object_set_data(G_OBJECT(slot), STAGE_KEY, stage);
    return GTK_OVERLAY(stage);
}

// Shared with libmpv's update callback, which may run on any thread; only the
// main thread reads or changes the members.
struct Link : std::enable_shared_from_this<Link> {
    // Null once the widget is destroyed, so code that may run later has to test it first.
    GtkWidget* area { nullptr };
    // Set from a successful attach until free_context; while it is null the area is painted black.
    mpv_render_context* context { nullptr };
    // Held as long as the context exists, because libmpv requires the render context to be freed
    // before its player is destroyed.
    std::shared_ptr<MpvHandle> player;
    std::shared_ptr<std::atomic<std::uint64_t>> frames;
    // The area keeps the address of this member, so it must stay in place while the widget can
    // still be laid out.
    VideoPlacement placement;

    void free_context()
    {
        // The order matters: libmpv needs the GL context current while it frees its resources, the
        // callback is removed before the context it reports on, and the player is released last.
        // With the context cleared, a second call does no further freeing.
        if (context) {
            if (area && gtk_widget_get_realized(area))
                gtk_gl_area_make_current(GTK_GL_AREA(area));
            libmpv().render_context_set_update_callback(context, nullptr, nullptr);
            libmpv().render_context_free(context);
            context = nullptr;
        }
        player.reset();
    }

    gboolean render()
    {
        if (!context) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            return TRUE;
        }
        // GtkGLArea draws into a framebuffer of its own, so the bound one is asked for instead of
        // assuming 0.
        GLint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        int scale = gtk_widget_get_scale_factor(area);
        // The target size is in physical pixels: an area of 640 by 360 at scale 2 is drawn at 1280
        // by 720. The final 0 leaves the internal format unspecified.
        mpv_opengl_fbo target { static_cast<int>(framebuffer), gtk_widget_get_allocated_width(area) * scale,
            gtk_widget_get_allocated_height(area) * scale, 0 };
        // OpenGL counts rows from the bottom, so the picture is flipped to stand upright.
        int flip_y = 1;
        // Waiting for a frame's display time would block the main loop and with it the whole
        // interface.
        int block_for_target_time = 0;
        mpv_render_param params[] = {
            { MPV_RENDER_PARAM_OPENGL_FBO, &target },
            { MPV_RENDER_PARAM_FLIP_Y, &flip_y },
            { MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block_for_target_time },
            { MPV_RENDER_PARAM_INVALID, nullptr },
        };
        libmpv().render_context_render(context, params);
        frames->fetch_add(1);
        return TRUE;
    }

    // From libmpv's thread: a new frame may be ready; the main thread asks.
    static void on_update(void* data)
    {
        // libmpv forbids calls to its API from inside this callback, so it only schedules work.
        // The heap-allocated share keeps the Link alive until the idle has run, even if the
        // surface is released first.
        auto* link = static_cast<Link*>(data);
        auto* held = new std::shared_ptr<Link>(link->shared_from_this());
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            +[](gpointer data) -> gboolean {
                auto& self = *static_cast<std::shared_ptr<Link>*>(data);
                // The context or the area may have gone between scheduling and running, so both
                // are tested again. Updates without a new frame queue no drawing.
                if (self->context && self->area
                    && (libmpv().render_context_update(self->context) & MPV_RENDER_UPDATE_FRAME))
                    gtk_gl_area_queue_render(GTK_GL_AREA(self->area));
                // Runs once; GLib then calls the destroy function below, which gives up the share.
                return G_SOURCE_REMOVE;
            },
            held, +[](gpointer data) { delete static_cast<std::shared_ptr<Link>*>(data); });
    }
};

class GlVideoSurface final : public VideoSurface {
public:
    explicit GlVideoSurface(std::shared_ptr<Link> link)
        : m_link(std::move(link))
    {
    }

    Result<void> attach(std::shared_ptr<MpvHandle> player) override;
    void place(const VideoPlacement& placement) override;
    void destroy() override;
    std::uint64_t frames_rendered() const override { return m_link->frames->load(); }
    std::optional<VideoPlacement> shown_rectangle() const override;

private:
    std::shared_ptr<Link> m_link;
};

}

Result<std::shared_ptr<VideoSurface>> VideoSurface::create(shell::ShellWindow& window, SurfaceLayer layer)
{
    if (!window.gtk_window())
        return Error { "window is closed" };
    GtkOverlay* stage = video_stage(window);

    auto link = std::make_shared<Link>();
    link->frames = std::make_shared<std::atomic<std::uint64_t>>(0);
    GtkWidget* area = gtk_gl_area_new();
    link->area = area;
    gtk_widget_set_name(area, layer == SurfaceLayer::Main ? "video-surface" : "viewer-surface");
    // The area is redrawn on request, as on_update does for new frames, and otherwise keeps its
    // last picture.
    gtk_gl_area_set_auto_render(GTK_GL_AREA(area), FALSE);
    gtk_gl_area_set_has_alpha(GTK_GL_AREA(area), FALSE);
    g_object_set_data(G_OBJECT(area), PLACEMENT_KEY, &link->placement);
    // The handlers receive a bare pointer and take no share in the Link, so they must be
    // disconnected before it can go; destroy() does that.
    g_signal_connect(area, "render", G_CALLBACK(+[](GtkGLArea*, GdkGLContext*, gpointer data) {
        return static_cast<Link*>(data)->render();
    }),
        link.get());
    // Also reached when the window goes away with the player still running.
    g_signal_connect(area, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        static_cast<Link*>(data)->free_context();
    }),
        link.get());
    g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        static_cast<Link*>(data)->area = nullptr;
    }),
        link.get());
    gtk_overlay_add_overlay(stage, area);
    // The main picture can come after viewers that are already shown.
    if (layer == SurfaceLayer::Main)
        gtk_overlay_reorder_overlay(stage, area, 0);
    gtk_widget_show(area);
    // Realizing at once makes a missing GL context show up here, where it can still be reported to
    // the caller.
    gtk_widget_realize(area);

    if (GError* error = gtk_gl_area_get_error(GTK_GL_AREA(area)); error || !gtk_widget_get_realized(area)) {
        // The text is copied first, because the error belongs to the area that is about to be
        // destroyed.
        auto message = Error::format("no GL context for the video: {}", error ? error->message : "not realized");
        gtk_widget_destroy(area);
        return message;
    }
    return std::shared_ptr<VideoSurface>(std::make_shared<GlVideoSurface>(std::move(link)));
}

Result<void> GlVideoSurface::attach(std::shared_ptr<MpvHandle> player)
{
    auto& link = *m_link;
    if (!link.area)
        return Error { "the video area is gone" };
    // libmpv builds its renderer in whichever GL context is current, so the area's must be current
    // before the context is created.
    gtk_gl_area_make_current(GTK_GL_AREA(link.area));
    if (GError* error = gtk_gl_area_get_error(GTK_GL_AREA(link.area)))
        return Error::format("no GL context for the video: {}", error->message);
    mpv_opengl_init_params gl { gl_proc_address, nullptr };
    char api[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        { MPV_RENDER_PARAM_API_TYPE, api },
        { MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl },
        { MPV_RENDER_PARAM_INVALID, nullptr },
    };
    if (int code = libmpv().render_context_create(&link.context, player->get(), params); code < 0) {
        link.context = nullptr;
        return Error { lib_error::raw(code) };
    }
    // The share is taken only after success; on failure the Link is left without a player.
    link.player = std::move(player);
    libmpv().render_context_set_update_callback(link.context, &Link::on_update, &link);
    // Asks for a first drawing without waiting for an update from libmpv.
    gtk_gl_area_queue_render(GTK_GL_AREA(link.area));
    return {};
}

void GlVideoSurface::place(const VideoPlacement& placement)
{
    auto& link = *m_link;
    link.placement = placement;
    if (!link.area)
        return;
    // Hiding only unmaps the area. It stays realized, so the render context survives an empty
    // rectangle and the picture can return.
    gtk_widget_set_child_visible(link.area, placement.empty() ? FALSE : TRUE);
    // A new layout makes the overlay call position_child again, which picks up the stored
    // rectangle.
    if (GtkWidget* stage = gtk_widget_get_parent(link.area))
        gtk_widget_queue_resize(stage);
}

std::optional<VideoPlacement> GlVideoSurface::shown_rectangle() const
{
    const auto& link = *m_link;
    if (!link.area || !gtk_widget_get_child_visible(link.area) || !gtk_widget_get_mapped(link.area))
        return std::nullopt;
    GtkAllocation allocation {};
    gtk_widget_get_allocation(link.area, &allocation);
    // The overlay gives each child a window of its own, so the allocation is
    // relative to that window: add the window's place in the top-level's.
    GdkWindow* own = gtk_widget_get_window(link.area);
    GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(link.area));
    if (!own || !top)
        return std::nullopt;
    gint own_x = 0, own_y = 0, top_x = 0, top_y = 0;
    gdk_window_get_origin(own, &own_x, &own_y);
    gdk_window_get_origin(top, &top_x, &top_y);
    // A widget with its own window already starts at that window's origin, so adding the
    // allocation would count the offset twice. Without one, origins 110 and 100 and an allocation
    // at 5 give 15, or 30 physical pixels at scale 2.
    gint x = own_x - top_x + (gtk_widget_get_has_window(link.area) ? 0 : allocation.x);
    gint y = own_y - top_y + (gtk_widget_get_has_window(link.area) ? 0 : allocation.y);
    gint scale = gtk_widget_get_scale_factor(link.area);
    return VideoPlacement { link.placement.fill, x * scale, y * scale,
        static_cast<std::uint32_t>(allocation.width * scale), static_cast<std::uint32_t>(allocation.height * scale) };
}

void GlVideoSurface::destroy()
{
    if (!m_link)
        return;
    // The context goes first, while the area is still realized and its GL context can be made
    // current.
    m_link->free_context();
    if (m_link->area) {
        // Destroying the widget emits "unrealize" and "destroy"; disconnecting first keeps them
        // from reaching the Link, which is why area is cleared by hand. A repeated call finds
        // nothing left to do.
        g_signal_handlers_disconnect_by_data(m_link->area, m_link.get());
        gtk_widget_destroy(m_link->area);
        m_link->area = nullptr;
    }
}

}
