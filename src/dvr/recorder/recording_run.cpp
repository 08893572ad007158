#include "dvr/recorder/recording_manager.h"

namespace kemra::dvr {

RunResult RecordingManager::run_recording(const DvrSchedule&)
{
    return { RunOutcome::Failed, "not built yet" };
}

}
