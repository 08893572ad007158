#pragma once

#include "fakes/loopback_listener.h"

#include <nlohmann/json.hpp>

#include <atomic>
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
#include <thread>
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
    // Which of the device's connections it came on, from 1; 0 for frames it sends.
    int connection { 0 };

    const std::string& text() const;
    nlohmann::json json() const; // null when the payload is not JSON text
};

inline constexpr const char* FAKE_HEARTBEAT_NAMESPACE = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr const char* FAKE_CONNECTION_NAMESPACE = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr const char* FAKE_RECEIVER_NAMESPACE = "urn:x-cast:com.google.cast.receiver";
inline constexpr const char* FAKE_MEDIA_NAMESPACE = "urn:x-cast:com.google.cast.media";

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
    // TLS handshakes completed so far.
    int handshakes() const;
    // Waits until `count` handshakes have completed; false when `limit` passed first.
    bool wait_handshakes(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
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

// The device side of a default media receiver on a FakeCastDevice: LAUNCH of
// "CC1AD845" (or LAUNCH_ERROR), LOAD with or without media entries, PLAY,
// PAUSE, SEEK, STOP, GET_STATUS, SET_VOLUME and the application STOP, with
// knobs for the faults of real devices. What the device received stays in
// device().received().
class FakeCastReceiver {
public:
    explicit FakeCastReceiver(FakeCastDeviceOptions options = {});
    ~FakeCastReceiver();
    FakeCastReceiver(const FakeCastReceiver&) = delete;
    FakeCastReceiver& operator=(const FakeCastReceiver&) = delete;

    FakeCastDevice& device() { return m_device; }
    const FakeCastDevice& device() const { return m_device; }
    std::uint16_t port() const { return m_device.port(); }

    // Every answer waits this long first.
    void set_delay(std::chrono::milliseconds delay);
    // Answers nothing at all, PINGs included.
    void set_silent(bool silent) { m_device.set_silent(silent); }
    // Resets the current connection (a TCP RST).
    void drop_tcp() { m_device.reset(); }
    // The next `count` PINGs get no PONG.
    void refuse_pings(int count);
    // A CLOSE of the virtual connection, sent unasked.
    void send_close();
    // Receiver status broadcasts every `interval` until stopped; none: stop.
    void flood(std::optional<std::chrono::milliseconds> interval);
    // Broadcasts the flood has queued so far.
    std::size_t flood_sent() const;

    // LAUNCH answered with LAUNCH_ERROR and this reason; none: launches succeed.
    void set_launch_error(std::optional<std::string> reason);
    // The next `count` LAUNCHes reset the connection instead of answering.
    void drop_on_launch(int count);
    // LOAD answered with an empty status list.
    void set_load_entries(bool with_entries);
    // Media GET_STATUS answered with an empty status list.
    void set_media_status_empty(bool empty);
    // Receiver GET_STATUS answered with INVALID_REQUEST.
    void set_receiver_status_unreadable(bool unreadable);

    // The payloads of what arrived on the receiver and media namespaces, and
    // their "type"s, in order (PINGs, PONGs and CONNECTs left out).
    std::vector<nlohmann::json> requests() const;
    std::vector<std::string> request_types() const;
    // Waits until a request of this type has arrived `count` times.
    bool wait_request(const std::string& type, std::size_t count = 1,
        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    nlohmann::json volume() const;

private:
    nlohmann::json receiver_status() const;
    nlohmann::json media_status() const;
    void pause_before_answer() const;
    void serve();

    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_delay { 0 };
    int m_refused_pings { 0 };
    std::optional<std::string> m_launch_error;
    int m_drops_on_launch { 0 };
    bool m_load_entries { true };
    bool m_media_status_empty { false };
    bool m_receiver_unreadable { false };
    nlohmann::json m_volume { { "level", 1.0 }, { "muted", false } };
    bool m_running { false };
    std::string m_player_state { "IDLE" };
    double m_current_time { 0 };

    std::mutex m_flood_mutex;
    std::condition_variable m_flood_changed;
    std::optional<std::chrono::milliseconds> m_flood_interval;
    bool m_flood_stop { false };
    std::atomic<std::size_t> m_flood_sent { 0 };
    std::thread m_flood;
    // Last: its connections answer through the members above until it is gone.
    FakeCastDevice m_device;
};

// A status-like reply builder for tests: `payload` with "requestId" copied
// from the request when it has one.
FakeCastFrame fake_reply(const FakeCastFrame& request, nlohmann::json payload);

}
