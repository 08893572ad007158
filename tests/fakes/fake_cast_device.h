#pragma once

#include "fakes/loopback_listener.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kemra::fakes {

// The certificate the fake device presents; all are self-signed and made at start.
enum class FakeCertificate { SelfSignedRsa, SelfSignedEc, Expired, OtherName };

// One message on the fake's link, as the device sees it.
struct FakeCastFrame {
    std::string namespace_;
    std::string source_id;
    std::string destination_id;
    std::variant<std::string, std::vector<std::uint8_t>> payload;

    const std::string& text() const;
    nlohmann::json json() const; // null when the payload is not JSON text
};

inline constexpr const char* FAKE_HEARTBEAT_NAMESPACE = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr const char* FAKE_CONNECTION_NAMESPACE = "urn:x-cast:com.google.cast.tp.connection";

struct FakeCastDeviceOptions {
    FakeCertificate certificate { FakeCertificate::SelfSignedEc };
    // Highest TLS version the device speaks (TLS1_2_VERSION, TLS1_3_VERSION, ...); 0: OpenSSL's.
    int max_tls_version { 0 };
    // The device sends its own PING this often; none: only when asked.
    std::optional<std::chrono::milliseconds> ping_interval;
};

// A Cast device on 127.0.0.1: TLS with a certificate of its own, framed
// envelopes, a scriptable reply table and faults. Actions run on the thread of
// the current connection, in the order asked.
class FakeCastDevice {
public:
    // The answers to one received message; empty: no answer.
    using Responder = std::function<std::vector<FakeCastFrame>(const FakeCastFrame& request, const nlohmann::json& payload)>;

    explicit FakeCastDevice(FakeCastDeviceOptions options = {});
    ~FakeCastDevice();
    FakeCastDevice(const FakeCastDevice&) = delete;
    FakeCastDevice& operator=(const FakeCastDevice&) = delete;

    std::uint16_t port() const { return m_listener->port(); }

    // Answers messages on `namespace_` whose payload "type" is `type`. PINGs are
    // answered with PONG unless a responder for them is set.
    void on(const std::string& namespace_, const std::string& type, Responder responder);
    // Stops answering anything, PINGs included.
    void set_silent(bool silent);

    void send(FakeCastFrame frame);
    void send_ping();
    // Any bytes, straight onto the TLS stream.
    void send_raw(std::string bytes);
    // The frame's first `cut` bytes, then a pause, then the rest.
    void send_split(FakeCastFrame frame, std::size_t cut, std::chrono::milliseconds pause);
    void send_oversize_length(std::uint32_t length);
    // Ends the connection with a TLS close, or with a TCP reset.
    void close();
    void reset();

    std::vector<FakeCastFrame> received() const;
    // Waits until `count` messages have arrived in all; false when `limit` passed first.
    bool wait_received(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until everything asked so far has gone out.
    bool wait_sent(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // The server name the last client sent, empty when none; waits for a first handshake.
    std::string server_name() const;
    std::string protocol() const;
    // SHA-256 (hex) of the device's public key.
    const std::string& key_sha256() const { return m_key_sha256; }

    static std::string encode_frame(const FakeCastFrame& frame);
    struct Tls;

private:
    // false: the connection ends after it.
    using Action = std::function<bool(void* ssl, int fd)>;
    void post(Action action);
    void serve(Fd client);
    void handle(void* ssl, const FakeCastFrame& frame);

    FakeCastDeviceOptions m_options;
    std::unique_ptr<Tls> m_tls;
    std::string m_key_sha256;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::pair<std::string, std::string>, Responder> m_responders;
    bool m_silent { false };
    std::deque<Action> m_actions;
    std::size_t m_actions_done { 0 };
    std::size_t m_actions_posted { 0 };
    std::vector<FakeCastFrame> m_received;
    std::string m_server_name;
    std::string m_protocol;
    int m_handshakes { 0 };

    // Last: its connections use the members above until it is gone.
    std::unique_ptr<LoopbackListener> m_listener;
};

// A status-like reply builder for tests: `payload` with "requestId" copied
// from the request when it has one.
FakeCastFrame fake_reply(const FakeCastFrame& request, nlohmann::json payload);

}
