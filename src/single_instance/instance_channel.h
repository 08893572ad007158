#pragma once

#include "core/result.h"

#include <gio/gio.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kemra::single_instance {

// The running program's door on the session bus: one well-known name per
// profile (data folder), so two profiles of one user each run once.
std::string bus_name_for(const std::filesystem::path& data_folder);

enum class HandOver : std::uint8_t {
    Shown,    // the running program took the arguments and shows its window
    Closing,  // it is shutting down: it will not show anything
    NotOwned, // nobody owns the profile's name (yet, or any more)
    NoBus     // there is no session bus to ask on
};

// A second start: hands its arguments to the program running on the profile,
// in one call. Any thread; blocks for at most a few seconds.
HandOver hand_over(const std::filesystem::path& data_folder, const std::vector<std::string>& arguments);

// The running program's side. Calls arrive on the thread that started it,
// through that thread's default main context (the main thread in the program).
class InstanceServer {
public:
    using OnHandOver = std::function<void(std::vector<std::string> arguments)>;

    static Result<std::unique_ptr<InstanceServer>> start(const std::filesystem::path& data_folder, OnHandOver on_hand_over);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // From now on a second start is told that this program is going away, so
    // it waits for the profile to be free instead of handing over.
    void set_closing() { m_closing = true; }

private:
    InstanceServer(GDBusConnection* bus, OnHandOver on_hand_over);
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    GDBusConnection* m_bus;
    OnHandOver m_on_hand_over;
    std::atomic<bool> m_closing { false };
    guint m_registration { 0 };
    guint m_owner { 0 };
};

}
