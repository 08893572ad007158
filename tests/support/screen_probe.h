#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

// What the X display shows, for the tests that draw video into a real window.
namespace kemra::testing {

struct Rgb {
    int r, g, b;
};

// The screen's colour at a point of the window's client area.
inline std::optional<Rgb> screen_pixel(GtkWindow* window, int x, int y)
{
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window)
        return std::nullopt;
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin_x + x, origin_y + y, 1, 1);
    if (!pixbuf)
        return std::nullopt;
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf);
    Rgb rgb { p[0], p[1], p[2] };
    g_object_unref(pixbuf);
    return rgb;
}

inline bool is_magenta(const std::optional<Rgb>& c)
{
    return c && c->r > 200 && c->g < 60 && c->b > 200;
}

inline bool is_green(const std::optional<Rgb>& c)
{
    return c && c->g > 170 && c->r < 90 && c->b < 90;
}

inline bool is_blue(const std::optional<Rgb>& c)
{
    return c && c->b > 170 && c->r < 90 && c->g < 90;
}

inline std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}
