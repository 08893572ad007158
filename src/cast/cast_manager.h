#pragma once

#include "cast/command_queue.h"
#include "cast/peer_pins.h"
#include "core/json.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kemra::cast {

using namespace std::chrono_literals;

// The time bounds of the Cast manager, one place for all of them so tests can
// shorten them.
struct CastTimings {
    // A page command's wait for its reply from the session thread.
    std::chrono::milliseconds command_wait { 30s };
    // The session's polling read time-out.
    std::chrono::milliseconds read_timeout { 200ms };
    std::chrono::milliseconds heartbeat_interval { 3s };
    std::chrono::milliseconds idle_pause { 50ms };
    std::chrono::milliseconds failed_ping_pause { 300ms };
    // A request waiting for the device with the read time-out lifted gives up
    // here, under the callers' command_wait, so a silent device frees the thread.
    std::chrono::milliseconds reply_deadline { 20s };
    // TCP connect and TLS handshake, each.
    std::chrono::milliseconds connect_timeout { 10s };
    // How long a new connection gives the previous session to take its Disconnect.
    std::chrono::milliseconds handover_wait { 200ms };
    // Failed heartbeats tolerated before a reconnection is tried.
    unsigned tolerated_ping_failures { 3 };
    std::function<std::chrono::steady_clock::time_point()> now { [] { return std::chrono::steady_clock::now(); } };
};

// The payload of "cast-status".
struct CastStatus {
    bool connected { false };
    std::string device_name;
    std::string player_state { "IDLE" };
    double current_time { 0 };
    double duration { 0 };
    float volume { 1.0f };
    bool muted { false };

    static CastStatus connected_to(std::string name);
    static CastStatus disconnected();
    Json to_json() const;
    bool operator==(const CastStatus&) const = default;
};

// A discovered device: the element of "cast-devices" and of cast_get_devices.
struct CastDevice {
    std::string id;
    std::string name;
    std::string ip;
    std::uint16_t port { 0 };

    Json to_json() const;
    bool operator==(const CastDevice&) const = default;
};

// Where the session side reports its status; the shell's "cast-status" event
// in the program, a recorder in tests.
using StatusSink = std::function<void(const CastStatus&)>;

class MdnsBrowser;

// One field of the manager with its own short lock; nobody waits on the
// device or on a reply while holding one.
template <typename T>
struct Locked {
    std::mutex mutex;
    T value {};
};

// The sending end of the running session's queue and the session it belongs to.
struct SessionSender {
    CommandSender sender;
    std::uint64_t generation { 0 };
};

struct CommandSenderSlot {
    std::optional<SessionSender> current;
    // The generation of the newest session started; a session that is not the
    // newest neither empties the slot nor reports the end of casting.
    std::uint64_t newest_generation { 0 };
};

// Answers commands whose reply did not come within their bound.
class ReplyTimer {
public:
    ReplyTimer();
    ~ReplyTimer();
    ReplyTimer(const ReplyTimer&) = delete;
    ReplyTimer& operator=(const ReplyTimer&) = delete;

    void expire_at(std::chrono::steady_clock::time_point deadline, std::weak_ptr<ReplyState> reply);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<std::chrono::steady_clock::time_point, std::weak_ptr<ReplyState>> m_pending;
    bool m_stopping { false };
    std::thread m_thread;
};

// Casting to devices on the local network, one per process and shared by the
// cast commands, the session threads and discovery. Starts empty: no device
// connected, no device discovered, no discovery running. Its destruction ends
// the running session and waits for every session thread it started.
class CastManager {
public:
    // `peer_pins_file`: where device keys are pinned; empty: nowhere.
    explicit CastManager(CastTimings timings = {}, std::filesystem::path peer_pins_file = {});
    ~CastManager();
    CastManager(const CastManager&) = delete;
    CastManager& operator=(const CastManager&) = delete;

    const CastTimings& timings() const { return m_timings; }

    // devices before mdns_daemon: the discovery thread that writes the list
    // runs until the browser held there is released.
    Locked<std::vector<CastDevice>> devices;
    Locked<std::shared_ptr<MdnsBrowser>> mdns_daemon;
    Locked<CommandSenderSlot> command_sender;
    Locked<bool> discovering;

    ReplyTimer& reply_timer() { return m_reply_timer; }
    PeerPins& peer_pins() { return m_peer_pins; }

    // Runs `body` on a session thread of the manager's own.
    void start_session_thread(std::function<void()> body);

private:
    CastTimings m_timings;
    PeerPins m_peer_pins;
    ReplyTimer m_reply_timer;
    struct SessionThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_threads_mutex;
    std::vector<SessionThread> m_threads;
};

}
