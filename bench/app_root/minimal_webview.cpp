// The smallest GTK3 + WebKitGTK window: loads one local page and nothing
// else. The cold-start benchmark starts it beside kemra to tell the toolkit's
// own start cost from ours; the guide benchmark shows the guide's final DOM in
// it to tell the engine's own memory for that DOM from ours.
//   minimal_webview [--size=WIDTHxHEIGHT] [--document-viewer] URI
// --document-viewer takes kemra's cache model, so the engine's caches are
// sized as in kemra.
#include "app/software_painting.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Painting as kemra paints on this machine (see src/app/software_painting.h).
    kemra::app::choose_painting(kemra::app::system_painting_probe());
    gtk_init(&argc, &argv);
    int width = 1280;
    int height = 720;
    bool document_viewer = false;
    const char* uri = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) == 0) {
            if (std::sscanf(argv[i] + 7, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
                g_printerr("minimal_webview: bad size %s\n", argv[i] + 7);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--document-viewer") == 0) {
            document_viewer = true;
        } else {
            uri = argv[i];
        }
    }
    if (!uri) {
        g_printerr("usage: minimal_webview [--size=WIDTHxHEIGHT] [--document-viewer] file:///page.html\n");
        return 2;
    }
    if (document_viewer)
        webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
