#pragma once

#include <gio/gio.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

namespace kemra::testing {

// A bus connection with a main loop on a thread of its own, for fake desktop
// services: the code under test may call them synchronously from its thread.
// `start` runs on that thread once the connection is open (it exports objects
// and takes names); the connection is closed when this object goes.
class BusThread {
public:
    BusThread(const std::string& address, std::function<void(GDBusConnection*)> start)
    {
        std::promise<void> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, address, start = std::move(start), &ready] {
            g_main_context_push_thread_default(m_context);
            m_connection = g_dbus_connection_new_for_address_sync(address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (m_connection && start)
                start(m_connection);
            ready.set_value();
            g_main_loop_run(m_loop);
            if (m_connection) {
                // Closing drops the names, as a service that exits would.
                g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
                g_object_unref(m_connection);
            }
            g_main_context_pop_thread_default(m_context);
        });
        started.wait();
    }

    ~BusThread()
    {
        GSource* quit = g_idle_source_new();
        g_source_set_callback(quit, +[](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
            m_loop, nullptr);
        g_source_attach(quit, m_context);
        g_source_unref(quit);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    // Takes a well-known name; true when this connection owns it now.
    static bool own_name(GDBusConnection* connection, const char* name)
    {
        GVariant* owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4U), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        guint32 answer = 0;
        if (owned) {
            g_variant_get(owned, "(u)", &answer);
            g_variant_unref(owned);
        }
        return answer == 1;
    }

private:
    GMainContext* m_context { g_main_context_new() };
    GMainLoop* m_loop { g_main_loop_new(m_context, FALSE) };
    GDBusConnection* m_connection { nullptr };
    std::thread m_thread;
};

}
