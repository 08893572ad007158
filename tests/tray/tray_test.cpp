/*
 * Checks the tray icon over a session bus that is private to each test: what clicks and menu
 * entries do, how the icon follows the watcher, and when closing hides the window. The fixture
 * builds the app with a fake window and main thread, setup_tray puts the icon on the bus, and a
 * fake watcher takes the panel's part. Calls come from a separate gdbus process while the test
 * thread runs the main context, as that thread has to answer them. Results are read from the
 * window's recorded steps, the exit codes and TrayState.
 */
#include "tray/setup_tray.h"
#include "tray/status_notifier_item.h"
#include "tray/tray_actions.h"
#include "tray/tray_state.h"

#include "fakes/fake_status_notifier_watcher.h"
#include "shell/fake_main_thread.h"
#include "shell/store.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "window_state/window_state_memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kemra::tray {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Runs the default main context, where the tray's bus handlers are
// dispatched, until `done` or the limit.
template <typename Predicate>
bool pump_until(Predicate done, std::chrono::milliseconds limit = 10s)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns true without
    // running the context.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // FALSE keeps this call from blocking; on a quiet bus a blocking one could wait past the
        // deadline. The short sleep keeps the loop from using a whole processor.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A private session bus for one test, with the tray's own connection to it.
class TrayTest : public ::testing::Test {
protected:
    TrayTest()
    {
        bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        // The daemon has to be up before it has an address to ask for.
        g_test_dbus_up(bus);
        address = g_test_dbus_get_bus_address(bus);
        // The flag for a message bus makes the connection introduce itself to the daemon and get a
        // unique name, without which it could not be called by others.
        connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        platform::AppPaths paths;
        paths.data = folder / "data";
        app.emplace(paths, main_thread, 1);
        app->add_window(window);
        window_state::manage_window_state(*app);
        // An exit request is only recorded, so the test process lives on after Quit and can check
        // the code.
        app->set_exit_handler([this](int code) { exits.push_back(code); });
    }
    ~TrayTest() override
    {
        // The app and the watcher go first, while the bus still runs. The connection follows, and
        // the daemon is stopped last.
        app.reset();
        watcher.reset();
        // Closing ends the connection even if something else still holds a reference to it; the
        // unref alone would not.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }

    // Runs the gdbus tool against the tray, as a panel would call it, while
    // this thread answers; answers its output.
    std::string gdbus(std::vector<std::string> arguments)
    {
        // The array holds pointers into address and the arguments, which both outlive the start of
        // the process.
        std::vector<const gchar*> argv { "gdbus", "call", "--address", address.c_str() };
        for (const auto& argument : arguments)
            argv.push_back(argument.c_str());
        // g_subprocess_newv finds the end of the list by this null.
        argv.push_back(nullptr);
        GError* error = nullptr;
        // Error output is merged into the normal output, so a refused call shows its reason in the
        // returned text.
        GSubprocess* process = g_subprocess_newv(argv.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE), &error);
        EXPECT_NE(process, nullptr) << (error ? error->message : "");
        // The callback is a plain C function and can capture nothing, so it passes the text and
        // the end of the process back through this struct.
        struct Output {
            bool done = false;
            std::string text;
        } output;
        // A blocking read would leave both sides waiting: the tool for the tray's answer, and this
        // thread, which gives that answer, for the tool.
        g_subprocess_communicate_utf8_async(process, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Output*>(data);
                gchar* text = nullptr;
                g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &text, nullptr, nullptr);
                // The text stays null when the output could not be read, and a std::string must
                // not be built from null.
                out->text = text ? text : "";
                g_free(text);
                out->done = true;
            },
            &output);
        EXPECT_TRUE(pump_until([&] { return output.done; }));
        g_object_unref(process);
        return output.text;
    }

    // Calls a method of the item registered last, at the given object path: /StatusNotifierItem
    // for the icon and /MenuBar for its menu.
    std::string item_call(const std::string& path, const std::string& method, std::vector<std::string> arguments = {})
    {
        auto state = app->state<TrayState>();
        // "--" ends the options, so an argument like -1 is an argument.
        std::vector<std::string> all { "--dest", item_name(), "--object-path", path, "--method", method, "--" };
        all.insert(all.end(), arguments.begin(), arguments.end());
        return gdbus(all);
    }

    // Empty when no watcher runs or nothing has registered with it; with several items the newest
    // counts.
    std::string item_name()
    {
        auto items = watcher ? watcher->items() : std::vector<std::string> {};
        return items.empty() ? std::string() : items.back();
    }

    kemra::testing::TempDir folder;
    GTestDBus* bus { nullptr };
    std::string address;
    GDBusConnection* connection { nullptr };
    // Optional, so that a test can run without a watcher, start one late or replace it.
    std::optional<kemra::testing::FakeStatusNotifierWatcher> watcher;
    kemra::testing::FakeMainThread main_thread;
    std::shared_ptr<kemra::testing::FakeWindow> window { std::make_shared<kemra::testing::FakeWindow>() };
    std::optional<shell::AppHandle> app;
    std::vector<int> exits;
};

TEST_F(TrayTest, ALeftClickShowsTheWindowAndOnlyTheFirstShowAfterATrayStartMaximises)
{
    // The watcher is there before the tray is set up, so the icon is expected to count as shown as
    // soon as setup_tray returns.
    watcher.emplace(address);
    ASSERT_TRUE(watcher->running());
    ASSERT_TRUE(setup_tray(*app, connection));
    ASSERT_TRUE(app->state<TrayState>()->icon_shown.load());
    ASSERT_THAT(item_name(), HasSubstr("org.kde.StatusNotifierItem-"));

    // The test sets this flag once and never clears it. The second click no longer maximises, so
    // showing the window must have used it up.
    app->state<window_state::WindowStateTracker>()->maximize_on_next_show = true;
    window->visible = false;
    item_call("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", { "0", "0" });
    EXPECT_EQ(window->steps, (std::vector<std::string> { "show", "maximize", "focus" }));

    // Cleared so that the next comparison sees only the steps of the second click and the right
    // click.
    window->steps.clear();
    item_call("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", { "0", "0" });
    item_call("/StatusNotifierItem", "org.kde.StatusNotifierItem.ContextMenu", { "0", "0" });
    EXPECT_EQ(window->steps, (std::vector<std::string> { "show", "focus" })) << "a right click does nothing";

    // The answer is a whole structure printed as text, so the title is looked for with its quotes
    // inside it.
    auto tooltip = gdbus({ "--dest", item_name(), "--object-path", "/StatusNotifierItem", "--method",
        "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip" });
    EXPECT_THAT(tooltip, HasSubstr("'Kemra'"));
}

TEST_F(TrayTest, TheMenuShowsTheWindowAndQuitSavesTheGeometryBeforeExiting)
{
    watcher.emplace(address);
    ASSERT_TRUE(setup_tray(*app, connection));

    // The arguments ask for the root entry 0, all levels below it (-1) and, with an empty list,
    // every property.
    auto layout = item_call("/MenuBar", "com.canonical.dbusmenu.GetLayout", { "0", "-1", "[]" });
    EXPECT_THAT(layout, HasSubstr("'Show Kemra'"));
    EXPECT_THAT(layout, HasSubstr("'Quit'"));
    EXPECT_LT(layout.find("Show Kemra"), layout.find("Quit"));

    // Entry 1 is the one that shows the window and entry 2 quits. The data and the time after the
    // event's name are zero, as the checks do not depend on them.
    item_call("/MenuBar", "com.canonical.dbusmenu.Event", { "1", "clicked", "<0>", "0" });
    EXPECT_EQ(window->steps, (std::vector<std::string> { "show", "focus" }));
    EXPECT_TRUE(exits.empty());

    item_call("/MenuBar", "com.canonical.dbusmenu.Event", { "2", "clicked", "<0>", "0" });
    EXPECT_EQ(exits, (std::vector<int> { 0 }));
    EXPECT_TRUE(std::filesystem::exists(folder / "data" / "window_state.json")) << "saved before the exit request";
}

TEST_F(TrayTest, WithoutATrayHostClosingNeverHides)
{
    ASSERT_TRUE(setup_tray(*app, connection)) << "no watcher is no error";
    auto state = app->state<TrayState>();
    EXPECT_FALSE(state->icon_shown.load());
    // The switch is on, so the missing icon is the one reason left not to hide. A window hidden
    // without an icon would give the user nothing to click to get it back.
    state->minimize_to_tray = true;
    EXPECT_FALSE(hide_on_close(*app));

    // A watcher without a host to draw the icon is no tray either.
    watcher.emplace(address, false);
    // The icon registers by itself with a watcher that starts late. Waiting for that makes the
    // next check see the state after the registration, not before it.
    ASSERT_TRUE(pump_until([&] { return !watcher->items().empty(); }));
    EXPECT_FALSE(state->icon_shown.load());
    EXPECT_FALSE(hide_on_close(*app));
}

TEST_F(TrayTest, TheIconRegistersAgainWhenTheWatcherRestarts)
{
    watcher.emplace(address);
    ASSERT_TRUE(setup_tray(*app, connection));
    auto state = app->state<TrayState>();
    ASSERT_TRUE(state->icon_shown.load());

    watcher.reset();
    // The loss reaches the tray as a message on the bus, so the context has to run before the flag
    // can change.
    ASSERT_TRUE(pump_until([&] { return !state->icon_shown.load(); })) << "the watcher's exit is noticed";

    watcher.emplace(address);
    ASSERT_TRUE(pump_until([&] { return state->icon_shown.load(); }));
    // The new watcher began with no items, so one entry shows that the icon registered again, and
    // did so once.
    EXPECT_EQ(watcher->items().size(), 1U);
}

TEST_F(TrayTest, HidingOnCloseFollowsTheSwitchOrTheStoredSetting)
{
    struct Case {
        bool sent;
        const char* stored; // the settings file, or none
        bool hides;
    };
    // A switch that was sent as true decides alone, even against a stored false. Otherwise the
    // stored value must be the boolean true; the text "true" does not count.
    const Case cases[] = {
        { false, nullptr, false },
        { true, nullptr, true },
        { false, R"({"settings":{"minimizeToTray":true}})", true },
        { false, R"({"settings":{"minimizeToTray":"true"}})", false },
        { false, R"({"minimizeToTray":true,"settings":{}})", false }, // only inside "settings"
        { true, R"({"settings":{"minimizeToTray":false}})", true },
    };
    // The state is made by hand with the icon already shown, so no watcher is needed and the
    // setting alone decides.
    auto state = std::make_shared<TrayState>();
    state->icon_shown = true;
    app->manage(state);
    for (const auto& c : cases) {
        // Each case starts without a file, so nothing stays from the one before. The file changes
        // behind the store, and the reload below makes the store take up what is there now.
        std::filesystem::remove(folder / "data" / ".settings.dat");
        if (c.stored)
            kemra::testing::write_text(folder / "data" / ".settings.dat", c.stored);
        (void)app->stores().open(".settings.dat").value()->reload();
        state->minimize_to_tray = c.sent;
        EXPECT_EQ(hide_on_close(*app), c.hides) << c.sent << " " << (c.stored ? c.stored : "no file");
    }
}

}
}
