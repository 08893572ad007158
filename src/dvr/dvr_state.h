#pragma once

#include "dvr/database.h"

#include <memory>

namespace kemra::dvr {

class RecordingManager;

// The one object through which the rest of the program reaches the DVR. Only
// its database exists so far; it is managed once that database is open.
struct DvrState {
    std::shared_ptr<DvrDatabase> db;
    std::shared_ptr<RecordingManager> recording_manager; // none until the recorder is set up
};

}
