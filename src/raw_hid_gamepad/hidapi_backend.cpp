/*
 * Implements the HID backend on hidapi. The factory starts the library and hands out a backend
 * whose destructor shuts it down; the backend lists devices as plain copies and opens them as
 * objects that own their handle. Devices must be destroyed before the backend, since closing a
 * handle needs the library.
 */
#include "raw_hid_gamepad/hid_backend.h"

#include "core/utf8_encode.h"

#include <hidapi/hidapi.h>

namespace kemra::raw_hid_gamepad {

namespace {

// Takes each wchar_t as a whole code point, as it is on Linux; a null pointer gives an empty
// string.
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        append_utf8(out, static_cast<char32_t>(*text));
    return out;
}

// Pass null when there is no device, as after a failed start or open. The text is copied because
// hidapi keeps ownership of its string.
std::string error_text(hid_device* device)
{
    auto text = narrow(hid_error(device));
    return text.empty() ? "unknown HID error" : text;
}

// Sole owner of the handle; a copy would close it twice.
class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(hid_device* device)
        : m_device(device)
    {
    }
    ~HidapiDevice() override { hid_close(m_device); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    Result<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override
    {
        // hidapi returns 0 when the time-out passes and a negative number on failure, which maps
        // directly onto the interface's contract.
        auto got = hid_read_timeout(m_device, buffer.data(), buffer.size(), static_cast<int>(timeout.count()));
        if (got < 0)
            return Error { error_text(m_device) };
        return static_cast<std::size_t>(got);
    }

private:
    hid_device* m_device;
};

class HidapiBackend final : public HidBackend {
public:
    ~HidapiBackend() override { hid_exit(); }

    Result<std::vector<HidDeviceInfo>> enumerate() override
    {
        std::vector<HidDeviceInfo> devices;
        hid_device_info* list = hid_enumerate(0, 0);
        for (auto* info = list; info; info = info->next) {
            HidDeviceInfo device;
            // Paths are bytes; invalid UTF-8 is replaced when it reaches JSON.
            device.path = info->path ? info->path : "";
            device.vendor = info->vendor_id;
            device.product = info->product_id;
            device.usage_page = info->usage_page;
            device.usage = info->usage;
            device.interface_number = info->interface_number;
            device.product_name = narrow(info->product_string);
            devices.push_back(std::move(device));
        }
        // Frees the strings of the entries too, which is why each was copied above.
        hid_free_enumeration(list);
        return devices;
    }

    Result<std::unique_ptr<HidDevice>> open(const std::string& path) override
    {
        hid_device* device = hid_open_path(path.c_str());
        if (!device)
            return Error { error_text(nullptr) };
        return std::unique_ptr<HidDevice>(std::make_unique<HidapiDevice>(device));
    }
};

}

Result<std::shared_ptr<HidBackend>> make_hidapi_backend()
{
    // The backend is made only after a successful start, so its hid_exit has a matching hid_init.
    if (hid_init() != 0)
        return Error { error_text(nullptr) };
    return std::shared_ptr<HidBackend>(std::make_shared<HidapiBackend>());
}

}
