#pragma once

#include "dravik/byte_stream.h"
#include "dravik/channels/connection.h"
#include "dravik/channels/heartbeat.h"
#include "dravik/channels/media.h"
#include "dravik/channels/receiver.h"
#include "dravik/envelope.h"
#include "dravik/message_manager.h"
#include "dravik/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dravik {

// One received message, decoded by the channel of its namespace; a message of
// any other namespace stays as it came.
using ChannelMessage = std::variant<ConnectionMessage, HeartbeatMessage, MediaMessage, ReceiverMessage, CastMessage>;

// The link to one device with its channels, all sharing one message manager.
// Every message it sends comes from "sender-0".
struct CastDeviceClient {
    std::shared_ptr<MessageManager> message_manager;
    ConnectionChannel connection;
    HeartbeatChannel heartbeat;
    MediaChannel media;
    ReceiverChannel receiver;
    // The SHA-256 of the device's public key (hex), empty without a TLS link.
    std::string peer_key_sha256;
};

struct ConnectOptions {
    std::chrono::milliseconds handshake_timeout { std::chrono::seconds(10) };
    MessageManagerOptions message_manager;
};

// TCP to host:port, then the TLS handshake, the whole of it within the
// handshake time-out, then the read time-out. Io for resolution, connection
// and handshake failures, Timeout for a handshake that outlasts its time-out,
// Dns for a host text that is neither a DNS name nor an address literal, Tls
// when the TLS client cannot be set up.
Result<CastDeviceClient> cast_device_connect_unverified(std::string_view host, std::uint16_t port,
    std::optional<std::chrono::milliseconds> read_timeout, const ConnectOptions& options = {});

CastDeviceClient cast_device_new(std::unique_ptr<ByteStream> stream, MessageManagerOptions options = {});

// No duration: reads wait without limit. A zero duration is refused.
std::optional<IoError> cast_device_set_read_timeout(CastDeviceClient& client, std::optional<std::chrono::milliseconds> timeout);

// The next message, or none when the read time-out passed with nothing to read.
Result<std::optional<ChannelMessage>> cast_device_receive(CastDeviceClient& client);

Result<ChannelMessage> cast_device_dispatch(CastDeviceClient& client, CastMessage message);

}
