#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace kemra::audio_capture {

// The capture behind the spectrum visualiser, one per process: at most one
// capture thread, which stops at its first check after its `running` flag
// turns false. Starts with nothing running.
struct AudioCaptureState {
    // Serialises starts and stops, so that one thread at most ever runs; the
    // capture thread itself never takes it.
    std::mutex lifecycle;
    std::mutex mutex;
    std::shared_ptr<std::atomic<bool>> running { std::make_shared<std::atomic<bool>>(false) }; // behind `mutex`
    std::thread worker;                                                                          // behind `mutex`

    AudioCaptureState() = default;
    AudioCaptureState(const AudioCaptureState&) = delete;
    AudioCaptureState& operator=(const AudioCaptureState&) = delete;
    ~AudioCaptureState()
    {
        running->store(false);
        if (worker.joinable())
            worker.join();
    }
};

}
