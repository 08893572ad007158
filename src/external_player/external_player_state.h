#pragma once

#include <memory>
#include <mutex>

namespace kemra::platform {
class ChildProcess;
}

namespace kemra::external_player {

// One per process: the player that spawn_external_player_reuse started last,
// while it is recorded. The child keeps its pidfd open, so the recorded
// process id can never pass to another process. The lock is held for a whole
// reuse start or kill, so two of them never overlap.
struct ExternalPlayerState {
    std::mutex mutex;
    std::shared_ptr<platform::ChildProcess> reused;
};

}
