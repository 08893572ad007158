#include "dvr/recorder/after_recording.h"

namespace kemra::dvr {

void finish_completed_recording(AfterRecordingInputs)
{
}

void finish_partial_recording(AfterRecordingInputs)
{
}

}
