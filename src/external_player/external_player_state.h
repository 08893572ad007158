#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>

namespace kemra::external_player {

// The user's external player that later plays are handed to, while it runs.
struct ReusedExternalPlayer {
    pid_t pid { 0 };
};

// One per process. Starts with no player to reuse.
struct ExternalPlayerState {
    std::mutex mutex;
    std::optional<ReusedExternalPlayer> reused;
};

}
