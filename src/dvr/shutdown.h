#pragma once

#include <chrono>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::dvr {

// How long closing may hold the main thread for the checkpoint of kemra.db.
inline constexpr std::chrono::milliseconds CLOSE_CHECKPOINT_BOUND { 2000 };

// Makes the write-ahead log small again before the program ends. Does nothing
// before the DVR state exists; a failure is one warning. Main thread, bounded.
void checkpoint_db_on_close(shell::AppHandle& app, std::chrono::milliseconds bound = CLOSE_CHECKPOINT_BOUND);

// Whether a recording is running now. No recorder exists yet, so never.
bool recording_in_progress(shell::AppHandle& app);

// Stops the recording scheduler and every running recording, and returns once
// they have stopped. Nothing runs yet that it would have to stop.
void dvr_system_stop(shell::AppHandle& app);

}
