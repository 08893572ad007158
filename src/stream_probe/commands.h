#pragma once

#include "shell/app_handle.h"
#include "shell/dispatcher.h"

#include <vector>

namespace kemra::stream_probe {

// check_probe_ffmpeg_status, start_channel_probe, pause_channel_probe,
// resume_channel_probe, cancel_channel_probe and probe_single_stream; all
// run as tasks and need StreamProbeState.
std::vector<shell::CommandBinding> commands();

// At host exit: ends every scan and kills and reaps every probe's FFmpeg.
void stop(shell::AppHandle& app);

}
