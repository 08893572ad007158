#pragma once

#include "dravik/byte_stream.h"
#include "dravik/result.h"

#include "core/unique_fd.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace dravik {

// The device's TLS link over a connected TCP socket. TLS 1.2 at least, 1.3
// preferred, no ALPN, no client certificate, the system's security level.
//
// Devices present self-signed certificates that they renew from time to
// time, so chain, name and dates are not checked; OpenSSL still checks that the
// handshake is signed with the presented certificate's key. The SHA-256 of that
// key is exposed for callers that pin devices.
class TlsStream final : public ByteStream {
public:
    // `sni`: the DNS name to send, or none for an address literal. Fails with
    // Tls when the TLS client cannot be set up.
    static Result<std::unique_ptr<TlsStream>> create(kemra::UniqueFd socket, std::optional<std::string> sni);
    ~TlsStream() override;

    // Runs the handshake, all of it within `timeout` (Timeout past it);
    // other failures are Io errors.
    Result<void> handshake(std::chrono::milliseconds timeout);

    ReadOutcome read(std::span<std::uint8_t> buffer) override;
    std::optional<IoError> write_all(std::span<const std::uint8_t> data) override;
    std::optional<IoError> set_read_timeout(std::optional<std::chrono::milliseconds> timeout) override;
    std::optional<std::chrono::milliseconds> read_timeout() const override { return m_read_timeout; }

    // Lower-case hex SHA-256 of the peer's public key (DER SubjectPublicKeyInfo).
    const std::string& peer_key_sha256() const { return m_peer_key_sha256; }
    // The negotiated protocol, "TLSv1.3" or "TLSv1.2".
    std::string protocol() const;

    struct State;

private:
    explicit TlsStream(std::unique_ptr<State> state);
    IoError last_error(int result);

    std::unique_ptr<State> m_state;
    std::optional<std::chrono::milliseconds> m_read_timeout;
    std::string m_peer_key_sha256;
};

// Sets or clears SO_RCVTIMEO (whole milliseconds, rounded up); a zero duration
// is refused with InvalidInput.
std::optional<IoError> set_socket_read_timeout(int fd, std::optional<std::chrono::milliseconds> timeout);

}
