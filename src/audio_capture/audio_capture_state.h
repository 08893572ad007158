#pragma once

#include <atomic>
#include <memory>

namespace kemra::audio_capture {

// The loopback capture behind the spectrum visualiser, one per process. Starts
// with nothing running: no capture thread and no target.
struct AudioCaptureState {
    std::shared_ptr<std::atomic<bool>> running { std::make_shared<std::atomic<bool>>(false) };
    std::shared_ptr<std::atomic<bool>> stop_requested { std::make_shared<std::atomic<bool>>(false) };
};

}
