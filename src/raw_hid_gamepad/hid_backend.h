#pragma once

#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kemra::raw_hid_gamepad {

struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendor { 0 };
    std::uint16_t product { 0 };
    // 0/0 where the backend reports none (the hidraw backend before 0.10).
    std::uint16_t usage_page { 0 };
    std::uint16_t usage { 0 };
    int interface_number { -1 };
    std::string product_name; // empty when the device has none
};

// One opened device; used by its reader thread only.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Bytes read into `buffer`, 0 when nothing came within `timeout`, or the
    // device's error (unplugged, switched off).
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
};

// The HID library as the Sony listener uses it.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual Result<std::vector<HidDeviceInfo>> enumerate() = 0;
    virtual Result<std::unique_ptr<HidDevice>> open(const std::string& path) = 0;
};

// hidapi over hidraw; an error when hidapi cannot start.
Result<std::shared_ptr<HidBackend>> make_hidapi_backend();

}
