/*
 * Finds Sony pads through the HID backend and runs one reader thread for each opened path. A scan
 * joins the threads that have finished, lists the devices and opens the new ones; each reader then
 * feeds its reads to a HidReportLoop until an error or the stop flag ends it, and takes its pad
 * out of the registry itself. The set of open paths is shared between scans and readers under one
 * mutex, the list of threads is guarded by another.
 */
#include "raw_hid_gamepad/hid_listener.h"

#include "core/log.h"
#include "raw_hid_gamepad/hid_reader.h"

#include <fmt/format.h>

#include <array>

namespace kemra::raw_hid_gamepad {

namespace {

constexpr std::uint16_t GENERIC_DESKTOP = 1;
constexpr std::uint16_t GAME_PAD = 5;

bool game_pad_collection(const HidDeviceInfo& info)
{
    // hidraw before hidapi 0.10 reports no usage at all: then each device
    // shows one entry, which is taken.
    return (info.usage_page == GENERIC_DESKTOP && info.usage == GAME_PAD) || (info.usage_page == 0 && info.usage == 0);
}

}

// A device without a name still gets a usable label, such as "HID Gamepad (HID 054c:0ce6)".
std::string device_label(const std::string& product_name, std::uint16_t vendor, std::uint16_t product)
{
    return fmt::format("{} (HID {:04x}:{:04x})", product_name.empty() ? "HID Gamepad" : product_name, vendor, product);
}

HidListener::HidListener(
    std::shared_ptr<HidBackend> backend, std::shared_ptr<gamepad::ControllerRegistry> registry, Options options)
    : m_backend(std::move(backend))
    , m_registry(std::move(registry))
    , m_options(std::move(options))
    , m_logger(log::logger("kemra::raw_hid_gamepad"))
{
}

// The threads use `this`, so they must be gone before the members are. Setting the flag first
// bounds the join to about one read time-out per waiting reader, and the readers close their
// devices before the backend is let go.
HidListener::~HidListener()
{
    stop_readers();
    join_readers();
}

void HidListener::log_devices_once(const std::vector<HidDeviceInfo>& devices)
{
    if (m_logged_devices || !m_options.debug)
        return;
    // Set even when no Sony device is found, so a pad plugged in later is not listed here.
    m_logged_devices = true;
    bool any = false;
    for (const auto& info : devices) {
        if (info.vendor != SONY_VENDOR)
            continue;
        any = true;
        m_logger->info("[raw-hid-debug] scan: Sony vid={:04x} pid={:04x} usage_page={:02x} usage={:02x} interface={} path={}",
            info.vendor, info.product, info.usage_page, info.usage, info.interface_number, info.path);
    }
    if (!any)
        m_logger->info("[raw-hid-debug] scan: no Sony HID devices found");
}

bool HidListener::scan()
{
    join_finished();
    auto devices = m_backend->enumerate();
    if (!devices) {
        m_logger->warn("[raw-hid] Failed to refresh device list: {}", devices.error().message);
        return false;
    }
    log_devices_once(devices.value());
    for (const auto& info : devices.value()) {
        if (!sony_pad_kind(info.vendor, info.product) || !game_pad_collection(info))
            continue;
        {
            // The lock ends with this block because open_device takes the same mutex, which is not
            // recursive. As open_device adds the path at once, a second entry with the same path
            // in this list is skipped too.
            std::lock_guard lock(m_paths_mutex);
            if (m_opened.contains(info.path))
                continue;
        }
        open_device(info);
    }
    return true;
}

void HidListener::open_device(const HidDeviceInfo& info)
{
    auto label = device_label(info.product_name, info.vendor, info.product);
    auto opened = m_backend->open(info.path);
    if (!opened) {
        // Not remembered: the next scan tries again.
        m_logger->warn("[raw-hid] Failed to open {}: {}", label, opened.error().message);
        return;
    }
    m_logger->info("[raw-hid] Opened {} (vid={:04x} pid={:04x})", label, info.vendor, info.product);
    auto id = m_next_id++;
    {
        std::lock_guard lock(m_paths_mutex);
        m_opened.insert(info.path);
    }
    // Claimed before the pad is listed: the standard listener drops its copy.
    m_registry->claim(info.vendor, info.product);
    // Listed before the thread starts, so a reader that fails on its first read still unregisters
    // after the registration, not before it.
    m_registry->register_gamepad({ id, label, true, fmt::format("hid-{:04x}:{:04x}:{}", info.vendor, info.product, info.path) });
    m_registry->emit_status(m_options.emit);

    // Shared by the thread and its list entry; join_finished reads it to tell which threads can be
    // joined without a long wait.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_readers_mutex);
    try {
        m_readers.push_back({ std::thread([this, device = std::move(opened.value()), info, label, id, done]() mutable {
            std::string name = "kemra-hid-reader-" + std::to_string(id);
            // Linux refuses thread names longer than 15 characters, hence the cut.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            read_device(std::move(device), info, label, id);
            *done = true;
        }),
            done });
    } catch (const std::system_error&) {
        // Fatal: the program cannot read the pad it just listed.
        m_logger->critical("failed to spawn HID reader thread");
        std::abort();
    }
}

void HidListener::read_device(std::unique_ptr<HidDevice> device, HidDeviceInfo info, std::string label, std::uint64_t id)
{
    // Never empty here: scan passes on only devices for which sony_pad_kind gave a kind.
    auto kind = *sony_pad_kind(info.vendor, info.product);
    HidReportLoop loop({ m_options.emit, label, id, kind, m_options.now(), m_options.debug });
    std::array<std::uint8_t, MAX_REPORT_BYTES> buffer {};
    while (!m_stop_readers.load()) {
        auto got = device->read(buffer, m_options.read_timeout);
        if (!got) {
            m_logger->warn("[raw-hid] {} read error/disconnect: {}", label, got.error().message);
            break;
        }
        if (got.value() == 0)
            continue; // nothing within the time-out: look at the stop flag
        // Only the bytes of this read are passed on; the rest of the buffer may still hold an
        // earlier, longer report.
        loop.process(std::span<const std::uint8_t>(buffer.data(), got.value()), m_options.now());
    }
    // Closed before the path leaves the open set, so a scan cannot open the path again while this
    // handle still holds it.
    device.reset();
    {
        std::lock_guard lock(m_paths_mutex);
        m_opened.erase(info.path);
    }
    m_registry->unregister_gamepad(id);
    m_registry->release(info.vendor, info.product);
    m_registry->emit_status(m_options.emit);
    m_logger->info("[raw-hid] {} closed", label);
}

void HidListener::join_finished()
{
    // read_device takes the paths mutex but not this one, so a reader can finish while it is
    // joined under the lock.
    std::lock_guard lock(m_readers_mutex);
    for (auto it = m_readers.begin(); it != m_readers.end();) {
        if (*it->done) {
            it->thread.join();
            it = m_readers.erase(it);
        } else {
            ++it;
        }
    }
}

void HidListener::stop_readers()
{
    // Nothing here clears the flag again: a reader started later leaves its loop before the first
    // read.
    m_stop_readers = true;
}

void HidListener::join_readers()
{
    std::lock_guard lock(m_readers_mutex);
    for (auto& reader : m_readers) {
        if (reader.thread.joinable())
            reader.thread.join();
    }
    m_readers.clear();
}

std::set<std::string> HidListener::opened_paths() const
{
    std::lock_guard lock(m_paths_mutex);
    return m_opened;
}

}
