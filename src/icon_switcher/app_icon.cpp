/*
 * Changes the icon of the program's windows while it runs. The id is looked up in the icon table,
 * its PNG is read through AppIconState, decoded and given to GTK. The command then passes the same
 * bytes to a worker, so writing files does not hold up the answer.
 */
#include "icon_switcher/app_icon.h"

#include "icon_switcher/desktop_icons.h"
#include "icon_switcher/icon_table.h"
#include "shell/app_handle.h"

#include <gtk/gtk.h>

namespace kemra::icon_switcher {

namespace {

// On success the caller owns one reference to the pixbuf and must release it.
Result<GdkPixbuf*> decode_png(const std::string& png)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error);
    // Closed either way; its own error matters only after a good write.
    bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!pixbuf) {
        // A loader can end without a pixbuf and without an error, hence the fallback text.
        std::string text = error ? error->message : "no image in the data";
        g_clear_error(&error);
        g_object_unref(loader);
        return Error::format("Failed to parse icon image: {}", text);
    }
    // The loader owns the pixbuf it hands out, so a reference is taken before the loader is
    // released.
    g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

Result<Json> set_app_icon(shell::CommandContext& ctx)
{
    auto icon_id = KEMRA_TRY(ctx.args().required<std::string>("iconId"));
    auto png = KEMRA_TRY(apply_app_icon(ctx.app(), icon_id));
    auto& app = ctx.app();
    // The bytes are moved into the task, which runs after this function's locals are gone; app is
    // held by reference and must outlive the task.
    app.runtime().spawn([&app, png = std::move(png)] { persist_icon(app.paths(), png); });
    return Json(nullptr);
}

}

Result<std::string> apply_app_icon(shell::AppHandle& app, const std::string& icon_id)
{
    auto asset = icon_asset(icon_id);
    if (!asset)
        return Error::format("Unknown icon_id: {}", icon_id);
    auto state = app.state<AppIconState>();
    // No state, no reader and no such asset all lead to the same error.
    auto png = state && state->read_asset ? state->read_asset(*asset) : std::nullopt;
    if (!png)
        return Error::format("Failed to parse icon image: {}", "the picture is not built into the program");
    GdkPixbuf* pixbuf = KEMRA_TRY(decode_png(*png));
    // The default serves windows made later; the loop serves those already there.
    gtk_window_set_default_icon(pixbuf);
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry; entry = entry->next)
        gtk_window_set_icon(GTK_WINDOW(entry->data), pixbuf);
    // Frees the list alone; the windows in it are not ours.
    g_list_free(windows);
    g_object_unref(pixbuf);
    return *png;
}

std::vector<shell::CommandBinding> commands()
{
    return { { "set_app_icon", set_app_icon } };
}

}
