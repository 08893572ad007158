#pragma once

#include <mutex>

namespace kemra::discord_rp {

// Discord rich presence, one per process. Starts disabled with no activity
// pending.
struct DiscordState {
    std::mutex mutex;
    bool enabled { false };
};

}
