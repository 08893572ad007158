#pragma once

#include "discord_rp/presence.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kemra::discord_rp {

// Discord rich presence, one per process: the latest record of the page, a
// counter of its changes and the on/off switch, read by the worker thread
// that owns the connection to Discord. Starts disabled with nothing stored.
struct DiscordState {
    std::mutex mutex;
    StoredPresence presence; // behind `mutex`
    // Every change of the commands adds 1 once it is stored.
    std::atomic<std::uint64_t> generation { 0 };
    std::atomic<bool> enabled { false };

    // Last, so that it stops and is joined before the members above go.
    std::jthread worker;
};

}
