#pragma once

#include <chrono>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::dvr {

struct DvrState;

// How long closing may hold the main thread for the checkpoint of kemra.db.
inline constexpr std::chrono::milliseconds CLOSE_CHECKPOINT_BOUND { 2000 };
// How long the stop at quit waits for stopped recordings to write their rows.
inline constexpr std::chrono::milliseconds RECORDING_STOP_BOUND { 7000 };

// Makes the write-ahead log small again before the program ends. Does nothing
// before the DVR state exists; a failure is one warning. Main thread, bounded.
void checkpoint_db_on_close(shell::AppHandle& app, std::chrono::milliseconds bound = CLOSE_CHECKPOINT_BOUND);

// Whether a recording is running now.
bool recording_in_progress(shell::AppHandle& app);

// Stops the scheduler, asks every running recording to stop, waits (all at
// once, at most `bound`) until their runs have written their final rows and
// then marks their schedules canceled. A recurring schedule stopped so keeps
// its next occurrence: quitting is no cancel. Blocking.
void dvr_system_stop(DvrState& state, std::chrono::milliseconds bound = RECORDING_STOP_BOUND);
// The same for the managed state; nothing before it exists.
void dvr_system_stop(shell::AppHandle& app);

}
