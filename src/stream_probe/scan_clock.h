#pragma once

#include <chrono>
#include <memory>

namespace kemra::stream_probe {

// The scan's time: elapsed times, batch ages, the pause and retry waits.
// Tests give a clock of their own.
class ScanClock {
public:
    virtual ~ScanClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

std::shared_ptr<ScanClock> steady_scan_clock();

}
