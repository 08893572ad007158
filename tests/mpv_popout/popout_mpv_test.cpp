// The real mpv under the test display with a window manager: the pop-out's
// window is found, kept on top on request, and its end is reported once.
#include "mpv_popout/popout.h"
#include "platform/child_process.h"

#include "fakes/fake_http_server.h"
#include "popout_harness.h"
#include "../mpv_core/window_support.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <fstream>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace kemra::mpv_popout {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> own_environment()
{
    // Copies the NAME=value entries up to the closing null pointer. The window manager is started
    // with them, so it gets the test's own DISPLAY.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// XCB allocates replies with malloc, so they are released with free and not delete.
template <typename T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

// A small X client of the test's own, to watch what the window manager does.
class XClient {
public:
    // The display resets when its last client leaves, and refuses
    // connections for a moment while it does.
    XClient()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_connection = xcb_connect(nullptr, nullptr);
            // xcb_connect does not return null on failure. The error must be asked of the
            // connection, and a failed one must still be disconnected.
            if (!xcb_connection_has_error(m_connection)) {
                m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
                return;
            }
            xcb_disconnect(m_connection);
            std::this_thread::sleep_for(100ms);
        }
        // Leaves a connection object for the destructor and usable() to work on. The root stays 0
        // on this path, so usable() answers false whatever this attempt gives.
        m_connection = xcb_connect(nullptr, nullptr);
    }
    ~XClient() { xcb_disconnect(m_connection); }
    bool usable() const { return !xcb_connection_has_error(m_connection) && m_root != 0; }

    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create the atom if it is new, so a name can be looked up before
        // another client has used it.
        XReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* name, xcb_atom_t type)
    {
        XReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, 64), nullptr),
            &std::free);
        // A missing property has format 0. One of another type comes back without a value, so both
        // cases give an empty list.
        if (!reply || reply->format != 32)
            return {};
        auto* first = static_cast<std::uint32_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes, so 8 bytes give two values. They are copied before the reply is
        // freed.
        return { first, first + xcb_get_property_value_length(reply.get()) / 4 };
    }

    // A window manager that follows the EWMH standard sets this property on the root window, so
    // its presence shows that one has taken over.
    bool window_manager_running() { return !cardinals(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }

    bool above(std::uint64_t window)
    {
        auto states = cardinals(static_cast<xcb_window_t>(window), "_NET_WM_STATE", XCB_ATOM_ATOM);
        return std::find(states.begin(), states.end(), atom("_NET_WM_STATE_ABOVE")) != states.end();
    }

    // What the window manager's close button asks of a window.
    void ask_to_close(std::uint64_t window)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window);
        message.type = atom("WM_PROTOCOLS");
        // This asks the program to close its window and leaves the closing to it, unlike a kill.
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server sends the message to the client that created the
        // window.
        xcb_send_event(m_connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        // No reply is awaited here, so without the flush the request could stay in the local
        // buffer.
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection { nullptr };
    xcb_window_t m_root { 0 };
};

// Live (not zombie) processes started with a socket under the folder.
std::vector<int> mpv_processes_under(const std::filesystem::path& folder)
{
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        // Only names made of digits are process folders.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end during the scan. Its files then read as empty, no bracket is found,
        // and the entry is skipped.
        std::ifstream cmdline(entry.path() / "cmdline"), stat(entry.path() / "stat");
        std::string argv((std::istreambuf_iterator<char>(cmdline)), {});
        std::string status((std::istreambuf_iterator<char>(stat)), {});
        // The process name stands in brackets and may hold a bracket itself, so the last one is
        // searched for. The state letter follows it, as in "812 (mpv) Z 1".
        auto close = status.rfind(')');
        if (close == std::string::npos || status.compare(close, 4, ") Z ") == 0)
            continue;
        if (argv.find("--input-ipc-server=" + folder.string()) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

class PopoutMpvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in here skips the test body, but TearDown still runs, which is why
        // that one checks the window manager pointer.
        ASSERT_TRUE(x.usable()) << "needs a display (the tests run under Xvfb)";
        auto wm = platform::ChildProcess::spawn({ .argv = { "openbox", "--sm-disable" }, .environment = own_environment(), .capture_output = false });
        ASSERT_TRUE(wm) << wm.error().message;
        window_manager = wm.release_value();
        // The keep-above state is set by the window manager, so it must be running before any test
        // opens a pop-out.
        ASSERT_TRUE(harness.pump_until([&] { return x.window_manager_running(); }, 20s)) << "openbox did not start";
        ASSERT_TRUE(testing::serve_green_clip(harness.folder(), server));
        auto& timings = harness.state->timings;
        timings.startup_wait = 200ms;
        // 100 attempts at 100 ms allow about ten seconds for the channel, and the same again for
        // the window.
        timings.pipe_attempts = 100;
        timings.pipe_interval = 100ms;
        timings.window_attempts = 100;
        timings.window_interval = 100ms;
    }
    void TearDown() override
    {
        // Ends the pop-out while the window manager is still running; the harness and its state
        // outlive this call.
        stop_popout_at_exit(*harness.app);
        if (window_manager)
            window_manager->kill(1s);
    }

    // Each line of customParams is one option. The null audio output means no sound device is
    // needed.
    Json open_args(bool on_top = false) const
    {
        // Xvfb has no GPU: mpv draws in software.
        return { { "url", server.url("/green.ts") }, { "alwaysOnTop", on_top }, { "customParams", "--vo=x11\n--ao=null" } };
    }
    std::optional<std::uint64_t> recorded_window()
    {
        // Empty both when there is no record and when the record has no window.
        std::lock_guard lock(harness.state->mutex);
        return harness.state->record ? harness.state->record->window : std::nullopt;
    }
    std::filesystem::path socket_folder() { return harness.folder() / "runtime" / "kemra"; }
    std::size_t closed_count()
    {
        // Fetching the events first runs the waiting main-thread work, so events still queued are
        // counted too.
        const auto& names = harness.events();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), "popout-closed"));
    }

    // Declared first, so it is connected before the other members exist and closed after them.
    // That keeps the display from losing its last client, and resetting, in between.
    XClient x;
    testing::PopoutHarness harness;
    fakes::FakeHttpServer server;
    std::shared_ptr<platform::ChildProcess> window_manager;
};

TEST_F(PopoutMpvTest, OpensFindsItsWindowAndKeepsItOnTopOnRequest)
{
    auto opened = harness.call("popout_open", open_args());
    ASSERT_TRUE(opened) << opened.error().message;
    // Even a first open reports closed before it reports opened.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "popout-closed", "popout-opened" }));
    auto window = recorded_window();
    ASSERT_TRUE(window) << "the pop-out's window was not found";
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(true));
    EXPECT_TRUE(harness.call("popout_load", { { "url", server.url("/green.ts") } }));

    ASSERT_TRUE(harness.call("popout_set_always_on_top", { { "onTop", true } }));
    // The answer to the command does not show that the window manager has acted, so the window's
    // state is polled.
    EXPECT_TRUE(harness.pump_until([&] { return x.above(*window); })) << "_NET_WM_STATE_ABOVE never set";
    ASSERT_TRUE(harness.call("popout_set_always_on_top", { { "onTop", false } }));
    EXPECT_TRUE(harness.pump_until([&] { return !x.above(*window); })) << "_NET_WM_STATE_ABOVE never cleared";

    // Closed from outside, as by the window's close button.
    harness.events();
    auto before = closed_count();
    x.ask_to_close(*window);
    ASSERT_TRUE(harness.pump_until([&] { return harness.call("popout_is_running").value() == Json(false); }));
    // The condition never holds, so this keeps delivering events for half a second more and gives
    // a second closed event time to show up.
    harness.pump_until([] { return false; }, 500ms);
    EXPECT_EQ(closed_count(), before + 1);
    EXPECT_TRUE(harness.pump_until([&] { return mpv_processes_under(socket_folder()).empty(); }));
}

TEST_F(PopoutMpvTest, OpensRunOneAfterTheOtherAndLeaveOneMpv)
{
    // Long enough that the first open is surely still waiting when the load comes.
    harness.state->timings.startup_wait = 3s;
    // Runs on a worker, because a direct call would hold the test thread until the open is over.
    auto first = harness.call_async("popout_open", open_args(true));
    // The first event shows that the open has begun. Until it is finished there is no player to
    // load into, as the next check expects.
    ASSERT_TRUE(harness.pump_until([&] { return !harness.events().empty(); })) << "the open never started";
    auto load = harness.call("popout_load", { { "url", server.url("/green.ts") } });
    ASSERT_FALSE(load);
    EXPECT_EQ(load.error().message, "Popout not running");

    harness.state->timings.startup_wait = 200ms;
    auto second = harness.call_async("popout_open", open_args());
    // Both opens must succeed, although the second replaces the first one's player.
    auto first_answer = first.get();
    auto second_answer = second.get();
    EXPECT_TRUE(first_answer) << first_answer.error().message;
    EXPECT_TRUE(second_answer) << second_answer.error().message;
    // Polled, since the replaced process may take a moment to end.
    EXPECT_TRUE(harness.pump_until([&] { return mpv_processes_under(socket_folder()).size() == 1; }))
        << mpv_processes_under(socket_folder()).size() << " mpv processes";
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(true));

    // TearDown makes the same call again, so it must also work with nothing left running.
    stop_popout_at_exit(*harness.app);
    EXPECT_TRUE(harness.pump_until([&] { return mpv_processes_under(socket_folder()).empty(); }));
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(false));
    // The sockets go with their pop-outs.
    EXPECT_TRUE(std::filesystem::is_empty(socket_folder()));
}

}
}
