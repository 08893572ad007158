/*
 * Opens a TLS connection to a Cast device, wires the channels to it and sorts incoming messages by
 * channel. Connecting goes through name lookup, TCP, server name, handshake and read timeout in
 * that order, and a failed step ends it with an error. cast_device_new puts one MessageManager
 * over the stream and shares it among the four channels. cast_device_receive then reads one
 * message, and cast_device_dispatch parses it according to its namespace.
 */
#include "dravik/device_client.h"

#include "dravik/logging.h"
#include "dravik/server_name.h"
#include "dravik/tls_stream.h"

#include <fmt/format.h>

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>

namespace dravik {

namespace {

auto& client_log()
{
    static auto logger = dravik_logger("dravik");
    return *logger;
}

// Tries the resolved addresses in order and returns the first socket that connects; if none does,
// the error of the last attempt is reported.
Result<kemra::UniqueFd> connect_tcp(const std::string& host, std::uint16_t port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        // For EAI_SYSTEM the real cause is in errno, which has to be read before another call
        // changes it; the other codes have their text in gai_strerror.
        if (status == EAI_SYSTEM)
            return CastError::io(IoError::from_errno(errno));
        return CastError::io(IoError::custom(IoKind::Other,
            fmt::format("failed to look up address information: {}", gai_strerror(status))));
    }
    // Frees the list on each way out, including the return from inside the loop.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    std::optional<IoError> last;
    for (addrinfo* address = found; address; address = address->ai_next) {
        kemra::UniqueFd socket(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
        if (!socket) {
            last = IoError::from_errno(errno);
            continue;
        }
        int result;
        do {
            result = ::connect(socket.get(), address->ai_addr, address->ai_addrlen);
        } while (result != 0 && errno == EINTR);
        if (result == 0)
            return socket;
        last = IoError::from_errno(errno);
    }
    if (!last)
        last = IoError::custom(IoKind::InvalidInput, "could not resolve to any addresses");
    return CastError::io(std::move(*last));
}

}

Result<CastDeviceClient> cast_device_connect_unverified(std::string_view host_text, std::uint16_t port,
    std::optional<std::chrono::milliseconds> read_timeout, const ConnectOptions& options)
{
    std::string host(host_text);
    client_log().debug("Establishing non-verified connection with cast device at {}:{}\u2026", host, port);
    // c_str() ends at the first NUL, so without this check the lookup would use just the part of
    // the host before it.
    if (host.find('\0') != std::string::npos)
        return CastError::io(IoError::custom(IoKind::InvalidInput, "host text holds a NUL byte"));
    kemra::UniqueFd socket = DRAVIK_TRY(connect_tcp(host, port));

    std::optional<std::string> sni;
    auto name = server_name_of(host);
    if (std::holds_alternative<InvalidServerName>(name))
        return CastError::dns({});
    // SNI carries DNS names and not IP addresses, so for an address it stays empty.
    if (auto* dns = std::get_if<DnsName>(&name))
        sni = dns->name;

    auto stream = DRAVIK_TRY(TlsStream::create(std::move(socket), std::move(sni)));
    DRAVIK_TRY(stream->handshake(options.handshake_timeout));
    // Comes after the handshake, which has its own timeout in the options. With no value, the
    // stream's setting is left as it is.
    if (read_timeout) {
        if (auto error = stream->set_read_timeout(read_timeout))
            return CastError::io(std::move(*error));
    }
    // Has to be read before the stream is moved into the client below.
    std::string key = stream->peer_key_sha256();
    client_log().debug("Connection with {}:{} successfully established.", host, port);
    CastDeviceClient client = cast_device_new(std::move(stream), options.message_manager);
    client.peer_key_sha256 = std::move(key);
    return client;
}

CastDeviceClient cast_device_new(std::unique_ptr<ByteStream> stream, MessageManagerOptions options)
{
    // The manager takes over the stream, and the client and its channels share the manager.
    auto manager = std::make_shared<MessageManager>(std::move(stream), std::move(options));
    return CastDeviceClient {
        manager,
        ConnectionChannel(std::string(SENDER_ID), manager),
        HeartbeatChannel(std::string(SENDER_ID), std::string(RECEIVER_ID), manager),
        MediaChannel(std::string(SENDER_ID), manager),
        ReceiverChannel(std::string(SENDER_ID), std::string(RECEIVER_ID), manager),
        {},
    };
}

std::optional<IoError> cast_device_set_read_timeout(CastDeviceClient& client, std::optional<std::chrono::milliseconds> timeout)
{
    return client.message_manager->set_read_timeout(timeout);
}

Result<std::optional<ChannelMessage>> cast_device_receive(CastDeviceClient& client)
{
    auto message = client.message_manager->receive_message();
    if (!message) {
        // A read that ran out of time is not a failure: the caller gets an empty optional and can
        // call again. A socket read timeout can show up as either kind.
        if (message.error().is_io(IoKind::TimedOut) || message.error().is_io(IoKind::WouldBlock))
            return std::optional<ChannelMessage> {};
        return message.release_error();
    }
    auto dispatched = DRAVIK_TRY(cast_device_dispatch(client, message.release_value()));
    return std::optional<ChannelMessage>(std::move(dispatched));
}

Result<ChannelMessage> cast_device_dispatch(CastDeviceClient&, CastMessage message)
{
    if (message.namespace_ == HEARTBEAT_NAMESPACE)
        return ChannelMessage(DRAVIK_TRY(parse_heartbeat_message(message)));
    if (message.namespace_ == CONNECTION_NAMESPACE)
        return ChannelMessage(DRAVIK_TRY(parse_connection_message(message)));
    if (message.namespace_ == MEDIA_NAMESPACE)
        return ChannelMessage(DRAVIK_TRY(parse_media_message(message)));
    if (message.namespace_ == RECEIVER_NAMESPACE)
        return ChannelMessage(DRAVIK_TRY(parse_receiver_message(message)));
    // A namespace with no parser here is handed on undecoded instead of being refused.
    return ChannelMessage(std::move(message));
}

}
