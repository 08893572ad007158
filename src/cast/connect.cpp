/*
 * Opens and ends casting sessions. Connecting first tells the running session to leave, then opens
 * and checks the new connection, and only then puts a fresh queue into the manager's slot and
 * starts the session thread. The slot's lock is not held while the new device is contacted, so the
 * generation number settles which of two overlapping connects is the newest.
 */
#include "cast/connect.h"

#include "cast/logger.h"
#include "cast/session.h"

#include <fmt/format.h>

#include <thread>

namespace kemra::cast {

namespace {

// A device is known by its discovered id at this address, else by its name.
std::string pin_name(CastManager& manager, const std::string& ip, std::uint16_t port, const std::string& name)
{
    // The address and port both have to match; the result is the discovered full service name,
    // which does not change when the display name does.
    std::lock_guard lock(manager.devices.mutex);
    for (const auto& device : manager.devices.value) {
        if (device.ip == ip && device.port == port)
            return device.id;
    }
    return name;
}

}

Result<void> cast_connect(CastManager& manager, const std::string& ip, std::uint16_t port, const std::string& name,
    StatusSink sink)
{
    const CastTimings& timings = manager.timings();
    logger()->info("[Cast] Connecting to Chromecast: {} at {}:{}", loggable(name), loggable(ip), port);
    {
        std::lock_guard lock(manager.command_sender.mutex);
        std::optional<SessionSender> previous = std::move(manager.command_sender.value.current);
        manager.command_sender.value.current.reset();
        if (previous) {
            (void)previous->sender.send({ command::Disconnect {}, std::nullopt });
            std::this_thread::sleep_for(timings.handover_wait);
        }
    }

    // The previous session has been told to end by now, so a failure from here on does not bring
    // it back.
    auto opened = open_device_connection(ip, port, timings);
    if (!opened)
        return Error { fmt::format("Failed to connect to {}: {}", name, opened.error().text()) };
    DeviceLink link { opened.release_value(), ip, port, &manager.peer_pins(), pin_name(manager, ip, port, name) };
    if (auto connected = link.client.connection.send_connect("receiver-0"); !connected)
        return Error { fmt::format("Failed receiver connection: {}", connected.error().text()) };
    if (auto pinged = link.client.heartbeat.send_ping(); !pinged)
        return Error { fmt::format("Failed heartbeat: {}", pinged.error().text()) };

    pin_peer_key(link);

    auto [sender, receiver] = make_command_queue();
    std::uint64_t generation = 0;
    {
        // Declared before the lock so that it is destroyed after the unlock; it holds a session
        // put in the slot by another connect in the meantime.
        std::optional<SessionSender> dropped;
        std::lock_guard lock(manager.command_sender.mutex);
        auto& slot = manager.command_sender.value;
        // If two connects overlap, the first to get here takes 1 and the second 2, and session 1
        // can tell that it is no longer the newest.
        generation = ++slot.newest_generation;
        dropped = std::move(slot.current);
        slot.current = SessionSender { std::move(sender), generation };
    }
    // std::function needs a copyable callable and the session is move-only, so it travels in a
    // shared_ptr and is moved out when the thread runs.
    auto session = std::make_shared<CastSession>(CastSession { std::move(link), name, std::move(receiver), generation });
    manager.start_session_thread([session, &manager, sink]() mutable {
        cast_session_thread(std::move(*session), manager, std::move(sink));
    });
    logger()->info("[Cast] Connected successfully to device: {}", loggable(name));
    sink(CastStatus::connected_to(name));
    return {};
}

void cast_disconnect(CastManager& manager, const StatusSink& sink)
{
    logger()->info("[Cast] Disconnect requested by client");
    std::optional<SessionSender> previous;
    std::lock_guard lock(manager.command_sender.mutex);
    previous = std::move(manager.command_sender.value.current);
    manager.command_sender.value.current.reset();
    if (previous)
        (void)previous->sender.send({ command::Disconnect {}, std::nullopt });
    previous.reset();
    // Reported with the slot still locked, so no new session can enter it between the emptying and
    // the report. The sink must not take that lock itself.
    sink(CastStatus::disconnected());
}

}
