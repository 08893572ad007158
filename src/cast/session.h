#pragma once

#include "cast/cast_manager.h"
#include "cast/command_queue.h"
#include "core/result.h"

#include "dravik/device_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::cast {

// The open link of a session and where it leads, kept for reconnection.
struct DeviceLink {
    dravik::CastDeviceClient client;
    std::string ip;
    std::uint16_t port { 0 };
    // Where the device's key is pinned, and under which name.
    PeerPins* pins { nullptr };
    std::string pin_name;
};

// Pins the key of the link's device, or warns that it changed.
void pin_peer_key(const DeviceLink& link);

// What the launched receiver application and its media go by; every media
// control needs the transport id and the media session id.
struct SessionIds {
    std::optional<std::string> transport_id;
    std::optional<std::string> app_session_id;
    std::optional<std::int32_t> media_session_id;

    void clear()
    {
        transport_id.reset();
        app_session_id.reset();
        media_session_id.reset();
    }
};

// Everything a session thread is given at its start.
struct CastSession {
    DeviceLink link;
    std::string name;
    CommandReceiver commands;
    std::uint64_t generation { 0 };
};

// TCP (bounded by the connect time-out), the TLS handshake, the read
// time-out; errors in the Cast client's text form.
dravik::Result<dravik::CastDeviceClient> open_device_connection(
    const std::string& ip, std::uint16_t port, const CastTimings& timings);

// A fresh connection to the same device, checked with CONNECT and PING.
Result<dravik::CastDeviceClient> reconnect_cast_device(const std::string& ip, std::uint16_t port, const CastTimings& timings);

void emit_cast_disconnected(const StatusSink& sink, std::string_view device_name);

// Runs one command on the session's link and answers its reply channel.
// True: the session is to end (only Disconnect asks for it).
bool execute_cast_command(CastCommand command, DeviceLink& link, SessionIds& ids, const CastTimings& timings);

// The session thread's body: reads, heartbeat, commands, status.
void cast_session_loop(CastSession& session, CastManager& manager, const StatusSink& sink);
void cast_session_thread(CastSession session, CastManager& manager, StatusSink sink);

// A launch that failed on a dropped or timed-out socket, worth one
// reconnection: the kind names of the Cast client's I/O errors, the socket
// error numbers of an aborted and a timed-out connection, or "connection".
bool is_launch_connection_failure(std::string_view text);

// What log lines may carry of a text from the network or a user: provider
// logins masked, control characters dropped.
std::string loggable(std::string_view text);

}
