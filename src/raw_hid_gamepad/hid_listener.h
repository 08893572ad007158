#pragma once

#include "gamepad/controller_registry.h"
#include "gamepad/stick_dpad.h"
#include "raw_hid_gamepad/hid_backend.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace spdlog {
class logger;
}

namespace kemra::raw_hid_gamepad {

// The Sony listener: each scan opens the DualShock 4 and DualSense game-pad
// collections not open yet and gives each a reader thread. Readers wait at
// most `read_timeout` for a report, so a stop ends them promptly; a path
// leaves the open set only when its reader has ended.
class HidListener {
public:
    struct Options {
        gamepad::EmitEvent emit;
        std::function<gamepad::Clock::time_point()> now;
        bool debug { false };
        std::chrono::milliseconds read_timeout { 250 };
    };

    HidListener(std::shared_ptr<HidBackend> backend, std::shared_ptr<gamepad::ControllerRegistry> registry, Options options);
    ~HidListener();

    HidListener(const HidListener&) = delete;
    HidListener& operator=(const HidListener&) = delete;

    // The diagnostic list of the Sony devices seen, written once.
    void log_devices_once(const std::vector<HidDeviceInfo>& devices);
    // One scan; false when the device list could not be read.
    bool scan();

    // Readers end at their next wake-up; join waits for them.
    void stop_readers();
    void join_readers();

    std::set<std::string> opened_paths() const;

private:
    struct Reader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void open_device(const HidDeviceInfo& info);
    void read_device(std::unique_ptr<HidDevice> device, HidDeviceInfo info, std::string label, std::uint64_t id);
    void join_finished();

    std::shared_ptr<HidBackend> m_backend;
    std::shared_ptr<gamepad::ControllerRegistry> m_registry;
    Options m_options;
    std::shared_ptr<spdlog::logger> m_logger;
    std::uint64_t m_next_id { 100 };
    bool m_logged_devices { false };
    std::atomic<bool> m_stop_readers { false };

    mutable std::mutex m_paths_mutex;
    std::set<std::string> m_opened;

    std::mutex m_readers_mutex;
    std::list<Reader> m_readers;
};

// "DualSense Wireless Controller (HID 054c:0ce6)".
std::string device_label(const std::string& product_name, std::uint16_t vendor, std::uint16_t product);

}
