#pragma once

#include "fakes/bus_thread.h"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kemra::testing {

// The desktop's org.kde.StatusNotifierWatcher as a tray host's stand-in: it
// takes registrations and reports a host. Runs its own bus connection on a
// thread of its own, so the item under test can call it synchronously.
class FakeStatusNotifierWatcher {
public:
    // `address`: the bus to own the watcher name on.
    explicit FakeStatusNotifierWatcher(std::string address, bool host_registered = true);
    ~FakeStatusNotifierWatcher();

    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Whether the name was taken and the object exported.
    bool running() const { return m_running; }
    // The service names items registered, in order.
    std::vector<std::string> items() const;

    // Called on the watcher's thread after each registration.
    void set_registered_handler(std::function<void(const std::string&)> handler) { m_on_registered = std::move(handler); }

private:
    void start(GDBusConnection* connection);
    void registered(const std::string& service);

    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
        GError** error, gpointer self);

    std::string m_address;
    bool m_host;
    bool m_running { false };
    std::function<void(const std::string&)> m_on_registered;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_items;
    // Last: its thread calls the members above until it is gone.
    std::unique_ptr<BusThread> m_bus;
};

}
