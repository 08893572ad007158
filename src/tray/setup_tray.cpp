/*
 * Puts the program's icon with a two-entry menu on the desktop panel and keeps TrayState told
 * whether a host shows it. The overload without a connection opens the session bus and passes it
 * to the other, which hands the state to the shell, fills the layout, and starts the item. The
 * state is managed before anything can fail, or in the failure branch itself.
 */
#include "tray/setup_tray.h"

#include "core/log.h"
#include "shell/app_handle.h"
#include "tray/status_notifier_item.h"
#include "tray/tray_actions.h"
#include "tray/tray_state.h"

#include <gtk/gtk.h>

#include <memory>

namespace kemra::tray {

namespace {

// The icon lives as long as the program, held by the shell like any state.
struct TrayIcon {
    std::unique_ptr<StatusNotifierItem> item;
};

IconPixmap pixmap_from(GdkPixbuf* source)
{
    // Both branches yield a reference owned here, so the single unref at the end is right for
    // either and leaves the caller's pixbuf alone.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_has_alpha(source) ? GDK_PIXBUF(g_object_ref(source)) : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    IconPixmap pixmap;
    pixmap.width = gdk_pixbuf_get_width(pixbuf);
    pixmap.height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    pixmap.argb.reserve(static_cast<std::size_t>(pixmap.width) * static_cast<std::size_t>(pixmap.height) * 4);
    for (int row = 0; row < pixmap.height; ++row) {
        // Rows can have padding at their end, so each row starts at a multiple of the stride, not
        // of width * 4.
        const guchar* pixel = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        for (int column = 0; column < pixmap.width; ++column, pixel += 4) {
            // GdkPixbuf stores R, G, B, A and the tray protocol wants A first: 10 20 30 FF becomes
            // FF 10 20 30.
            pixmap.argb.push_back(pixel[3]);
            pixmap.argb.push_back(pixel[0]);
            pixmap.argb.push_back(pixel[1]);
            pixmap.argb.push_back(pixel[2]);
        }
    }
    g_object_unref(pixbuf);
    return pixmap;
}

// A copy of the default window icon, at the sizes panels draw.
std::vector<IconPixmap> default_icon_pixmaps()
{
    std::vector<IconPixmap> pixmaps;
    GList* icons = gtk_window_get_default_icon_list();
    if (!icons)
        return pixmaps;
    auto* largest = GDK_PIXBUF(g_list_last(icons)->data);
    for (GList* entry = icons; entry; entry = entry->next)
        if (gdk_pixbuf_get_width(GDK_PIXBUF(entry->data)) > gdk_pixbuf_get_width(largest))
            largest = GDK_PIXBUF(entry->data);
    for (int size : { 22, 32, 48, 64 }) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(largest, size, size, GDK_INTERP_BILINEAR);
        if (scaled) {
            pixmaps.push_back(pixmap_from(scaled));
            g_object_unref(scaled);
        }
    }
    // Only the list is ours to free; the pixbufs in it, `largest` included, still belong to GTK.
    g_list_free(icons);
    return pixmaps;
}

}

Result<void> setup_tray(shell::AppHandle& app, GDBusConnection* connection)
{
    auto state = std::make_shared<TrayState>();
    app.manage(state);

    TrayIconLayout layout;
    layout.id = "main";
    layout.title = shell::APP_NAME;
    layout.tooltip = shell::APP_NAME;
    layout.menu = { { SHOW_ITEM, "Show Kemra" }, { QUIT_ITEM, "Quit" } };
    layout.icon = default_icon_pixmaps();
    // Holds `app` by reference, so it must outlive the icon.
    layout.on_activate = [&app] { show_main_window(app); };
    layout.on_menu_item = [&app](const std::string& id) { on_tray_menu_item(app, id); };

    auto icon = std::make_shared<TrayIcon>();
    icon->item = std::make_unique<StatusNotifierItem>(std::move(layout));
    std::weak_ptr<TrayState> weak = state;
    // Set before start(), which may already report the icon as shown while it registers.
    icon->item->set_shown_handler([weak](bool shown) {
        if (auto tray = weak.lock())
            tray->icon_shown = shown;
        log::logger("kemra::tray")->info(shown ? "[Tray] Tray icon shown" : "[Tray] No tray host shows the icon; closing the window will not hide it");
    });
    // On failure the icon is destroyed on return, and its destructor takes back whatever start()
    // had exported.
    if (auto failed = icon->item->start(connection); !failed.empty())
        return Error { failed };
    // The handler hears of changes only, so the outcome of start() is copied here, and a missing
    // host is logged here too.
    state->icon_shown = icon->item->shown();
    if (!icon->item->shown())
        log::logger("kemra::tray")->info("[Tray] No tray host shows the icon; closing the window will not hide it");
    app.manage(icon);
    return {};
}

Result<void> setup_tray(shell::AppHandle& app)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        app.manage(std::make_shared<TrayState>());
        std::string text = error ? error->message : "no session bus";
        g_clear_error(&error);
        return Error { text };
    }
    auto result = setup_tray(app, connection);
    // The item took its own reference in start(), so dropping this one does not close the bus
    // under it.
    g_object_unref(connection);
    return result;
}

}
