#pragma once

#include "dvr/scheduler/recorder.h"

#include <memory>

namespace kemra::dvr {

class RecordingManager;

// The scheduler's recorder in the program: FFmpeg runs of the recording manager.
std::shared_ptr<Recorder> manager_recorder(std::shared_ptr<RecordingManager> manager);

}
