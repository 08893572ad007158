/*
 * Backs the scan's clock with the monotonic steady clock, so system time changes don't disturb
 * elapsed times, and with sleeps that block the calling thread.
 */
#include "stream_probe/scan_clock.h"

#include <thread>

namespace kemra::stream_probe {

namespace {

class SteadyScanClock final : public ScanClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}

std::shared_ptr<ScanClock> steady_scan_clock()
{
    return std::make_shared<SteadyScanClock>();
}

}
