/*
 * Gives the shell one shared, still empty object per media module, for later code to look up by
 * type; the Cast manager alone also takes timings and the path of its device file.
 */
#include "app/run_states.h"

#include "audio_capture/audio_capture_state.h"
#include "cast/cast_manager.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_windows/mpv_state.h"
#include "shell/app_handle.h"
#include "stream_probe/stream_probe_state.h"

namespace kemra::app {

void manage_run_states(shell::AppHandle& app)
{
    app.manage(std::make_shared<mpv_windows::MpvState>());
    app.manage(mpv_core::new_mpv_core_state());
    app.manage(std::make_shared<audio_capture::AudioCaptureState>());
    app.manage(std::make_shared<cast::CastManager>(cast::CastTimings {}, app.paths().data_file("cast_devices.json")));
    app.manage(std::make_shared<stream_probe::StreamProbeState>());
}

}
