#pragma once

#include "dvr/database.h"
#include "dvr/playing_stream.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/scheduler/scheduler.h"

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <thread>

namespace kemra::dvr {

// The one object through which the rest of the program reaches the DVR,
// managed once start-up has built all of it. Handlers borrow it shared.
struct DvrState {
    std::shared_ptr<DvrDatabase> db;
    // Started by init_dvr, stopped by dvr_system_stop, both under the write lock.
    std::shared_ptr<Scheduler> scheduler;
    mutable std::shared_mutex scheduler_lock;
    std::shared_ptr<RecordingManager> recording_manager;
    // What the page plays: written whole by update_playing_stream, read by the
    // viewing-conflict check.
    PlayingStream playing_stream;
    mutable std::shared_mutex playing_stream_lock;

    // The periodic tasks init_dvr starts once, whatever the number of calls.
    std::atomic<bool> background_started { false };
    std::jthread cleanup_task;
};

}
