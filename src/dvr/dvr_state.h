#pragma once

#include "dvr/database.h"
#include "dvr/playing_stream.h"

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <thread>

namespace kemra::dvr {

class RecordingManager;
class Scheduler;
struct CleanupManager;

// What the page plays: written whole by update_playing_stream, read by the
// viewing-conflict check.
struct SharedPlayingStream {
    mutable std::shared_mutex lock;
    PlayingStream value;
};

// The periodic tasks init_dvr starts once, whatever the number of calls.
struct BackgroundTasks {
    std::atomic<bool> started { false };
    std::jthread cleanup;
};

// The one object through which the rest of the program reaches the DVR,
// managed once start-up has built all of it. Copies share everything.
struct DvrState {
    std::shared_ptr<DvrDatabase> db;
    // Started by init_dvr, stopped by dvr_system_stop, both under the write lock.
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<RecordingManager> recording_manager;
    std::shared_ptr<CleanupManager> cleanup_manager;
    std::shared_ptr<std::shared_mutex> scheduler_lock = std::make_shared<std::shared_mutex>();
    std::shared_ptr<SharedPlayingStream> playing_stream = std::make_shared<SharedPlayingStream>();
    std::shared_ptr<BackgroundTasks> background = std::make_shared<BackgroundTasks>();
};

}
