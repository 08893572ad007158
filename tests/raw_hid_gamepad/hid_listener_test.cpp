/*
 * Drives a HidListener with a fake backend and scripted pads, and checks which device paths it
 * opens, how pads enter and leave the shared ControllerRegistry and which events it sends. A scan
 * opens the matching paths, and reader threads then take reports from them, so a test that needs a
 * reader's result waits for it with eventually(). The last test puts a StandardListener on the
 * same registry and log to show that a pad seen by both counts once.
 */
#include "gamepad/standard_listener.h"
#include "raw_hid_gamepad/hid_listener.h"
#include "support/captured_log.h"

#include "../gamepad/fake_backend.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <thread>

namespace kemra::testing {
namespace {

using namespace std::chrono_literals;
using raw_hid_gamepad::HidDeviceInfo;

// A pad whose reads the test feeds; a read waits for the next report, an
// error, or the time-out.
class FakeHidDevice final : public raw_hid_gamepad::HidDevice {
public:
    // Shared between the test and a reader thread. The test changes the reports or the failure
    // flag under the mutex and then notifies; without the notification a waiting read would notice
    // only at its time-out.
    struct Script {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::vector<std::uint8_t>> reports;
        bool fail { false };
    };

    explicit FakeHidDevice(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(m_script->mutex);
        m_script->ready.wait_for(lock, timeout, [&] { return m_script->fail || !m_script->reports.empty(); });
        // A failure wins over reports still queued. Running out of time is not an error and gives
        // 0 bytes.
        if (m_script->fail)
            return Error { "device disconnected" };
        if (m_script->reports.empty())
            return std::size_t { 0 };
        auto report = std::move(m_script->reports.front());
        m_script->reports.pop_front();
        std::copy(report.begin(), report.end(), buffer.begin());
        return report.size();
    }

private:
    std::shared_ptr<Script> m_script;
};

class FakeHidBackend final : public raw_hid_gamepad::HidBackend {
public:
    Result<std::vector<HidDeviceInfo>> enumerate() override
    {
        std::lock_guard lock(mutex);
        return devices;
    }
    Result<std::unique_ptr<raw_hid_gamepad::HidDevice>> open(const std::string& path) override
    {
        std::lock_guard lock(mutex);
        // Noted before the refusal, so the list counts failed attempts as well. With refuse at 2,
        // two opens fail and the third succeeds.
        opens.push_back(path);
        if (refuse > 0) {
            --refuse;
            return Error { "Permission denied" };
        }
        // Opening a path again replaces its script, so a test has to fetch the script after the
        // scan that opened the device. An older device keeps its own script alive.
        auto script = std::make_shared<FakeHidDevice::Script>();
        scripts[path] = script;
        return std::unique_ptr<raw_hid_gamepad::HidDevice>(std::make_unique<FakeHidDevice>(script));
    }

    std::shared_ptr<FakeHidDevice::Script> script(const std::string& path)
    {
        std::lock_guard lock(mutex);
        return scripts.at(path);
    }

    std::mutex mutex;
    std::vector<HidDeviceInfo> devices;
    std::vector<std::string> opens;
    std::map<std::string, std::shared_ptr<FakeHidDevice::Script>> scripts;
    int refuse { 0 };
};

// The defaults, page 1 and usage 5, are the game pad collection in the HID usage tables.
HidDeviceInfo sony(const std::string& path, std::uint16_t product, std::uint16_t page = 1, std::uint16_t usage = 5)
{
    return { path, 0x054c, product, page, usage, 3, "Wireless Controller" };
}

// Waits for a reader thread's outcome; fails the test instead of hanging.
bool eventually(const std::function<bool()>& check)
{
    // A thousand checks 5ms apart allow about five seconds, followed by one last check that
    // decides the result.
    for (int i = 0; i < 1000; ++i) {
        if (check())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return check();
}

class HidListenerTest : public ::testing::Test {
protected:
    HidListenerTest()
        : backend(std::make_shared<FakeHidBackend>())
        , registry(std::make_shared<gamepad::ControllerRegistry>())
        , listener(backend, registry,
              { [this](std::string_view name, const Json& payload) { log.add(name, payload); },
                  [] { return gamepad::Clock::now(); }, false, 20ms })
    {
    }

    std::shared_ptr<FakeHidBackend> backend;
    std::shared_ptr<gamepad::ControllerRegistry> registry;
    EventLog log;
    // Declared last so that it is destroyed first: its callback writes to the log, which must
    // still exist then.
    raw_hid_gamepad::HidListener listener;
};

TEST_F(HidListenerTest, OpensOnlyTheGamePadCollectionOfSonyPads)
{
    // The second entry has the same vendor and product as the first and is passed over for its
    // usage page. Page and usage 0 are accepted as unknown. The last two fail on the product and
    // on the vendor.
    backend->devices = {
        sony("/dev/hidraw0", 0x09cc, 1, 5),
        sony("/dev/hidraw1", 0x09cc, 0xff00, 1), // the vendor collection of the same pad
        sony("/dev/hidraw2", 0x0ce6, 0, 0),      // a backend that reports no usage
        { "/dev/hidraw3", 0x054c, 0x1234, 1, 5, 0, "Other Sony device" },
        { "/dev/hidraw4", 0x045e, 0x028e, 1, 5, 0, "Xbox pad" },
    };
    ASSERT_TRUE(listener.scan());
    EXPECT_EQ(backend->opens, (std::vector<std::string> { "/dev/hidraw0", "/dev/hidraw2" }));
    auto listed = registry->connected_gamepads();
    ASSERT_EQ(listed.size(), 2u);
    // Ids start at 100 and follow the order of opening.
    EXPECT_EQ(listed[0].id, 100u);
    EXPECT_EQ(listed[0].name, "Wireless Controller (HID 054c:09cc)");
    // The path is part of the uuid, so two pads of the same model stay distinct.
    EXPECT_EQ(listed[0].uuid, "hid-054c:09cc:/dev/hidraw0");
    EXPECT_EQ(listed[1].id, 101u);
    // Open paths are not opened again.
    ASSERT_TRUE(listener.scan());
    EXPECT_EQ(backend->opens.size(), 2u);
}

TEST_F(HidListenerTest, AFailedOpenIsRetriedAtTheNextScanWithOneWarningEach)
{
    CapturedLog captured({ "kemra::raw_hid_gamepad" });
    backend->devices = { sony("/dev/hidraw0", 0x0ba0) };
    backend->refuse = 2;
    listener.scan();
    listener.scan();
    EXPECT_TRUE(registry->connected_gamepads().empty());
    listener.scan();
    EXPECT_EQ(backend->opens.size(), 3u);
    EXPECT_EQ(registry->connected_gamepads().at(0).id, 100u); // ids grow only on a successful open
    auto text = captured.text();
    std::size_t warnings = 0;
    // The first search pins the whole message and the later ones only its beginning. Going on from
    // at + 1 keeps a match from being counted twice.
    for (auto at = text.find("Failed to open Wireless Controller (HID 054c:0ba0): Permission denied"); at != std::string::npos;
         at = text.find("Failed to open", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
}

TEST_F(HidListenerTest, AReadErrorUnregistersAndAReplugGetsTheNextId)
{
    backend->devices = { sony("/dev/hidraw0", 0x09cc) };
    listener.scan();
    auto script = backend->script("/dev/hidraw0");
    {
        std::lock_guard lock(script->mutex);
        script->reports.push_back({ 0x01, 0x80, 0x80, 0x80, 0x80, 0x28, 0x00, 0x00 }); // Cross
    }
    script->ready.notify_all();
    ASSERT_TRUE(eventually([&] { return !log.named("kemra://gamepad").empty(); }));
    // The button is reported by its position, not by the label on the pad.
    EXPECT_EQ(log.named("kemra://gamepad")[0].at("action"), "south");

    {
        std::lock_guard lock(script->mutex);
        script->fail = true;
    }
    script->ready.notify_all();
    // The checks below do not wait, so the reader has to unregister the pad and send the new
    // status before it gives up the path.
    ASSERT_TRUE(eventually([&] { return listener.opened_paths().empty(); }));
    EXPECT_TRUE(registry->connected_gamepads().empty());
    EXPECT_TRUE(log.named("kemra://gamepad-status").back().at("gamepads").empty());

    listener.scan();
    auto listed = registry->connected_gamepads();
    ASSERT_EQ(listed.size(), 1u);
    // The number 100 is not used again, so the pad that comes back on the same path cannot be
    // mistaken for the one that left.
    EXPECT_EQ(listed[0].id, 101u);
}

TEST_F(HidListenerTest, AStopEndsTheReadersAndOnlyThenFreesTheirPaths)
{
    backend->devices = { sony("/dev/hidraw0", 0x09cc), sony("/dev/hidraw5", 0x0df2) };
    listener.scan();
    EXPECT_EQ(listener.opened_paths().size(), 2u);
    listener.stop_readers();
    // Nothing waits after the join, so the readers must have cleaned up by the time it returns.
    // The vendor and product pair is free again as well.
    listener.join_readers();
    EXPECT_TRUE(listener.opened_paths().empty());
    EXPECT_TRUE(registry->connected_gamepads().empty());
    EXPECT_FALSE(registry->claimed(0x054c, 0x09cc));
}

TEST_F(HidListenerTest, ASonyPadSeenByBothListenersGivesOneStream)
{
    FakeControllerBackend standard;
    // The vendor and product pair is what links this controller, id 3, to the HID pad opened
    // below.
    standard.controllers[3] = gamepad::ControllerDescription { 3, "PS4 Controller", true, {}, 0x054c, 0x09cc };
    ManualClock clock;
    gamepad::StandardListener sdl(standard, *registry,
        { [this](std::string_view name, const Json& payload) { log.add(name, payload); }, [&] { return clock.now; }, false });
    sdl.begin();
    EXPECT_EQ(registry->connected_gamepads().size(), 1u);

    backend->devices = { sony("/dev/hidraw0", 0x09cc) };
    listener.scan();
    // The scan claims the pair, and this pass makes the standard listener give up its own entry.
    // What remains is 100, not 3.
    sdl.pass();
    auto listed = registry->connected_gamepads();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, 100u);

    // The standard side still sees the press but must stay quiet while the pair is claimed;
    // otherwise one press could arrive as two events.
    standard.events = { { 3, gamepad::ControllerEvent::Kind::Pressed, gamepad::ButtonKind::South } };
    sdl.pass();
    EXPECT_TRUE(log.named("kemra://gamepad").empty());
}

}
}
