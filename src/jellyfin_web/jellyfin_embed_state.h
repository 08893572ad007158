#pragma once

#include "jellyfin_web/report_queue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kemra::jellyfin_web {

// The item being reported to the Jellyfin server; one at a time. Ticks are
// units of 100 ns.
struct JellyfinPlaybackSession {
    std::string server_url;
    std::string api_key;
    std::string item_id;
    std::optional<std::string> media_source_id;
    std::string play_session_id;
    std::uint64_t start_position_ticks { 0 };
    std::chrono::steady_clock::time_point last_progress_at {};
    std::uint64_t last_position_ticks { 0 };
    bool stopped { false };
    bool last_playing { true };
};

// The clocks the reporter reads; tests hand in their own.
struct JellyfinClocks {
    std::function<std::chrono::steady_clock::time_point()> monotonic = [] { return std::chrono::steady_clock::now(); };
    std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds delay) {
        std::this_thread::sleep_for(delay);
    };
};

// Shared by every Jellyfin command and callback, one per process. Each locked
// member has a lock of its own, and no code holds two of them at once.
struct JellyfinEmbedState {
    // The title bridge's chunks of the pending play payload.
    std::mutex chunks_mutex;
    std::vector<std::string> pending_chunks;

    // Raised by every confirmation and end notice; the geometry re-apply stops when it changes.
    std::mutex generation_mutex;
    std::uint64_t playback_generation { 0 };

    std::mutex confirmed_mutex;
    std::optional<std::chrono::steady_clock::time_point> playback_confirmed_at;

    std::mutex session_mutex;
    std::optional<JellyfinPlaybackSession> playback_session;

    std::atomic<bool> status_listener_registered { false };
    // Read without ordering: it only decides whether a log line is written.
    std::atomic<bool> debug_logging { false };

    JellyfinClocks clocks;
    ReportQueue reports;
};

}
