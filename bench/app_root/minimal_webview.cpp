// The smallest GTK3 + WebKitGTK window: loads one local page and nothing
// else. The cold-start benchmark starts it beside kemra to tell the toolkit's
// own start cost from ours.
#include "app/software_painting.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv)
{
    // Painting as kemra paints on this machine (see src/app/software_painting.h).
    kemra::app::choose_painting(kemra::app::system_painting_probe());
    gtk_init(&argc, &argv);
    if (argc < 2) {
        g_printerr("usage: minimal_webview file:///page.html\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
