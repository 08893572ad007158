// A stand-in tray host for end-to-end tests: owns org.kde.StatusNotifierWatcher
// on the session bus, prints "registered <service>" for each item that
// registers, and runs until terminated.
#include "fakes/fake_status_notifier_watcher.h"

#include <glib-unix.h>

#include <cstdio>

// Builds the watcher and then only waits in a main loop for SIGTERM or SIGINT, while registrations
// are printed from the watcher's own thread. Lines are flushed at once so a reader on a pipe sees
// them in time. The exit status is 1 without a session bus or a running watcher, otherwise 0.
int main()
{
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int status = 0;
    {
        kemra::testing::FakeStatusNotifierWatcher watcher(address);
        watcher.set_registered_handler([](const std::string& service) {
            std::printf("registered %s\n", service.c_str());
            std::fflush(stdout);
        });
        if (!watcher.running()) {
            std::fprintf(stderr, "could not own the watcher name\n");
            status = 1;
        } else {
            std::printf("ready\n");
            std::fflush(stdout);
            // The + turns the lambda into the plain function pointer GLib takes.
            auto quit = +[](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            };
            g_unix_signal_add(SIGTERM, quit, loop);
            g_unix_signal_add(SIGINT, quit, loop);
            g_main_loop_run(loop);
        }
    }
    g_main_loop_unref(loop);
    g_free(address);
    return status;
}
