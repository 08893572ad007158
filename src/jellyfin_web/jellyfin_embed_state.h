#pragma once

#include <mutex>

namespace kemra::jellyfin_web {

// The Jellyfin view inside the main window, one per process. Starts with no
// view open.
struct JellyfinEmbedState {
    std::mutex mutex;
    bool open { false };
};

}
