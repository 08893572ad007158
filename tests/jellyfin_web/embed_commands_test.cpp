/*
 * Calls the Jellyfin embed commands by name with JSON arguments and checks both the answer and the
 * traces left in the fixture. The host counts the views it builds and the focus requests, and each
 * view records its place, visibility and the scripts run in it. The debug flag in the shared state
 * decides whether the log commands touch the disk. Further tests cover the init script, the
 * machine name, log rotation and, through a real dispatcher, which commands the remote page may
 * call.
 */
#include "jellyfin_test_support.h"

#include "jellyfin_web/jellyfin_log.h"
#include "jellyfin_web/text_helpers.h"
#include "shell/capability.h"
#include "shell/dispatcher.h"

#include <fstream>

namespace kemra::jellyfin_web::test {
namespace {

class EmbedCommands : public JellyfinFixture {
protected:
    std::filesystem::path log_file() const { return paths().logs / JELLYFIN_LOG_FILE; }
};

TEST_F(EmbedCommands, AnswerBeforeAnyOpen)
{
    // Without a view, placing it and opening its inspector are errors. The other commands answer
    // false or null, so a page can close or re-enable an embed that was never opened.
    EXPECT_EQ(call("jellyfin_embed_resize", { { "x", 0 }, { "y", 0 }, { "width", 1 }, { "height", 1 } }).error().message,
        "Jellyfin embed not open");
    EXPECT_EQ(call("jellyfin_embed_open_devtools").error().message, "Jellyfin window is not open");
    EXPECT_EQ(call("jellyfin_embed_is_open").value(), false);
    EXPECT_EQ(call("jellyfin_embed_nav", { { "action", "up" } }).value(), false);
    EXPECT_EQ(call("jellyfin_embed_set_visible", { { "visible", true } }).value(), Json(nullptr));
    EXPECT_EQ(call("jellyfin_embed_reenable").value(), Json(nullptr));
    EXPECT_EQ(call("jellyfin_embed_close").value(), Json(nullptr));
}

TEST_F(EmbedCommands, OpenReplacesTheViewAndRefusesAddressesThatAreNotWeb)
{
    auto first = open(false);
    auto second = open(true, "https://jf.example:8920/web/index.html#!/home");
    EXPECT_TRUE(first->closed);
    // The fragment from "#" onwards is cut off before the address reaches the view.
    EXPECT_EQ(second->setup.url, "https://jf.example:8920/web/index.html");
    EXPECT_EQ(second->rect.width, 640);
    EXPECT_EQ(second->steps, (std::vector<std::string> { "auto_resize_off" }));
    EXPECT_TRUE(state->debug_logging);

    struct Case {
        const char* url;
        const char* error;
    };
    for (const auto& c : std::vector<Case> {
             { "jellyfin.lan:8096/web", "Jellyfin URL must use http:// or https://" },
             { "192.168.1.5:8096", "relative URL without a base" },
             { "file:///etc/passwd", "Jellyfin URL must use http:// or https://" },
         }) {
        auto before = host->built.size();
        auto answer = call("jellyfin_embed_open",
            { { "url", c.url }, { "x", 0 }, { "y", 0 }, { "width", 1 }, { "height", 1 }, { "debugLogging", false } });
        EXPECT_EQ(answer.error().message, c.error) << c.url;
        EXPECT_EQ(host->built.size(), before);
        // The earlier view was open with debug logging on. A refused open still closes that view
        // and takes over the new debugLogging value; it just builds nothing.
        EXPECT_EQ(call("jellyfin_embed_is_open").value(), false);
        EXPECT_FALSE(state->debug_logging);
    }
    // The status listener is registered once, however often the embed opens.
    EXPECT_EQ(app.events().listener_count("mpv-status"), 0u); // native listeners are not page listeners
    EXPECT_TRUE(state->status_listener_registered);
}

TEST_F(EmbedCommands, PlaceShowHideNavigateAndHandFocus)
{
    auto view = open();
    ASSERT_TRUE(call("jellyfin_embed_resize", { { "x", 1.5 }, { "y", 2 }, { "width", 300 }, { "height", 200 } }));
    EXPECT_EQ(view->rect.x, 1.5);
    EXPECT_EQ(view->rect.height, 200);
    run("jellyfin_embed_set_visible", { { "visible", false } });
    EXPECT_FALSE(view->visible);
    // Hiding the view asks the host to take the focus back.
    EXPECT_EQ(host->focus_requests, 1);
    run("jellyfin_embed_set_visible", { { "visible", true } });
    EXPECT_EQ(host->focus_requests, 1); // showing keeps the focus where it was
    // The action is passed on as a quoted string literal, not checked against a list. Its own
    // quote is escaped, so the rest of the text stays inside the string and cannot end the call
    // early.
    EXPECT_EQ(call("jellyfin_embed_nav", { { "action", "a\"b');x(" } }).value(), true);
    EXPECT_EQ(view->scripts.back(), R"(window.__kemraJfNav && window.__kemraJfNav("a\"b');x(");)");
    run("jellyfin_embed_reenable");
    // The test before the call makes the script do nothing on a page that has not defined the
    // function.
    EXPECT_EQ(view->scripts.back(), "window.__kemraJfReenable && window.__kemraJfReenable()");
    run("jellyfin_embed_open_devtools");
    EXPECT_TRUE(view->inspector_open);

    struct Case {
        Json args;
        std::vector<std::string> events;
        Json payload;
    };
    // A blur without a direction sends an empty string, while a focus sends null even when a
    // direction is given. Kinds are case-sensitive: "Blur" and "hover" raise nothing, yet the
    // command still answers null.
    for (const auto& c : std::vector<Case> {
             { { { "kind", "blur" } }, { "jellyfin:nav-blur" }, "" },
             { { { "kind", "blur" }, { "direction", "up" } }, { "jellyfin:nav-blur" }, "up" },
             { { { "kind", "focus" }, { "direction", "left" } }, { "jellyfin:nav-focus-child" }, nullptr },
             { { { "kind", "Blur" } }, {}, nullptr },
             { { { "kind", "hover" } }, {}, nullptr },
         }) {
        // Counted anew for each case, because the events of earlier cases stay in the list.
        auto before = emitted().size();
        EXPECT_EQ(call("jellyfin_embed_focus_signal", c.args).value(), Json(nullptr));
        auto events = emitted();
        ASSERT_EQ(events.size() - before, c.events.size()) << c.args;
        if (!c.events.empty()) {
            EXPECT_EQ(events.back().event, c.events[0]);
            EXPECT_EQ(events.back().payload, c.payload);
        }
    }
    run("jellyfin_embed_close");
    EXPECT_TRUE(view->closed);
    EXPECT_EQ(call("jellyfin_embed_is_open").value(), false);
}

TEST_F(EmbedCommands, InitScriptKeepsAwkwardDeviceNamesIntact)
{
    for (const std::string& name : { std::string("den \"pc\""), std::string("back\\slash"), std::string("line\nfeed\ttab\r") }) {
        auto script = embed_init_script(true, "2.5.6", name, "/* injected */");
        // 24 is the length of the text searched for, so the cut starts at the opening quote of the
        // literal. It ends at the first semicolon followed by a newline, a pair that none of the
        // names contain.
        auto line = script.substr(script.find("__KEMRA_DEVICE_NAME__ = ") + 24);
        line = line.substr(0, line.find(";\n"));
        EXPECT_EQ(Json::parse(line), name); // a double-quoted literal reads back the same
        // The globals come first and the injected code last, so that code can read them as soon as
        // it runs.
        EXPECT_TRUE(script.starts_with("window.__KEMRA_DEBUG_LOGGING__ = true;\nwindow.__KEMRA_APP_VERSION__ = \"2.5.6\";\n"));
        EXPECT_TRUE(script.ends_with("\n/* injected */"));
    }
}

TEST(MachineName, FallsBackOverBlankSources)
{
    auto env = [](std::map<std::string, std::string> vars) {
        // The map is copied into the returned function, because the parameter is gone once env()
        // returns.
        return [vars](const char* name) -> std::optional<std::string> {
            auto it = vars.find(name);
            return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    };
    EXPECT_EQ(machine_name_from("den", env({})), "den");
    // Sources are tried in the order given name, COMPUTERNAME, HOSTNAME, then the fixed "Kemra". A
    // blank one is skipped, but a usable one is not trimmed: " box " keeps its spaces.
    EXPECT_EQ(machine_name_from("   ", env({ { "COMPUTERNAME", " box " } })), " box ");
    EXPECT_EQ(machine_name_from(std::nullopt, env({ { "COMPUTERNAME", "\t" }, { "HOSTNAME", "h" } })), "h");
    EXPECT_EQ(machine_name_from(std::string("\xff\xfe"), env({ { "HOSTNAME", "\xe3\x80\x80" } })), "Kemra");
}

TEST_F(EmbedCommands, TheRemotePageReachesOnlyItsThreeCommands)
{
    shell::Dispatcher dispatcher(app);
    // Handlers for the refused commands are registered below as well, so their errors come from
    // this capability and not from an unknown command.
    dispatcher.set_capability(shell::jellyfin_embed_capability());
    (void)dispatcher.add("delete_download_file", shell::RunMode::Sync, [](shell::CommandContext&) -> Result<Json> { return Json(1); });
    (void)dispatcher.add("plugin:sql|execute", shell::RunMode::Sync, [](shell::CommandContext&) -> Result<Json> { return Json(1); });
    (void)dispatcher.add("jellyfin_embed_focus_signal", shell::RunMode::Sync, [](shell::CommandContext&) -> Result<Json> { return Json(2); });
    auto answer = [&](const std::string& command) {
        Result<Json> got = Json();
        shell::Invocation invocation;
        invocation.command = command;
        // The label marks the call as coming from the embedded page, which is what the capability
        // is applied to.
        invocation.window_label = shell::JELLYFIN_EMBED_LABEL;
        invocation.respond = [&](Result<Json> r) { got = std::move(r); };
        dispatcher.dispatch(std::move(invocation));
        // Read straight after dispatch, which works because these handlers are registered as Sync
        // and have answered by then.
        return got;
    };
    EXPECT_EQ(answer("plugin:sql|execute").error().message, "Command plugin:sql|execute not allowed by ACL");
    EXPECT_EQ(answer("delete_download_file").error().message, "Command delete_download_file not allowed by ACL");
    EXPECT_EQ(answer("jellyfin_embed_focus_signal").value(), 2);
}

TEST_F(EmbedCommands, WriteTheLogOnlyWhileDebugLoggingIsOn)
{
    run("jellyfin_append_logs", { { "lines", { "a" } } });
    run("jellyfin_set_debug_logging", { { "enabled", false } });
    run("jellyfin_clear_log_file");
    // With debug logging off, neither appending nor clearing creates so much as the folder.
    EXPECT_FALSE(std::filesystem::exists(paths().logs));

    run("jellyfin_set_debug_logging", { { "enabled", true } });
    auto text = kemra::testing::read_text(log_file());
    // Switching logging on writes a line of its own, so the file exists from here on.
    EXPECT_NE(text.find("] [BRIDGE] [INFO] Debug logging changed: true\n"), std::string::npos);
    EXPECT_EQ(text[0], '[');

    run("jellyfin_clear_log_file");
    run("jellyfin_append_logs", { { "lines", { "one", "X-Emby-Token: s3cret", std::string(70'000, 'z') } } });
    run("jellyfin_append_logs", { { "lines", Json::array() } });
    text = kemra::testing::read_text(log_file());
    // 25 is the length of the searched text with its newline, so only what was written after the
    // clearing is compared.
    auto after_clear = text.substr(text.find("Log file cleared by user\n") + 25);
    // The token's value is masked, and the line of 70,000 bytes is cut to PAGE_LOG_LINE_BYTES. The
    // two calls together leave one blank line at the end.
    EXPECT_EQ(after_clear, "one\nX-Emby-Token: ***\n" + std::string(PAGE_LOG_LINE_BYTES, 'z') + "\n\n");

    // Forty lines of 60,000 bytes make 2,400,000 bytes in one call; however much of that is kept,
    // the file may not grow by more than the batch limit.
    std::vector<std::string> many(40, std::string(60'000, 'y'));
    run("jellyfin_append_logs", { { "lines", many } });
    EXPECT_LE(kemra::testing::read_text(log_file()).size() - text.size(), PAGE_LOG_BATCH_BYTES);
}

TEST_F(EmbedCommands, RotateOnlyPastTheLimit)
{
    state->debug_logging = true;
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    // A file of exactly the limit is still appended to and grows by the 5 bytes of "next" and its
    // newline. One byte more and it becomes the backup in place of the 12 bytes of "older backup",
    // and the new file holds only those 5 bytes.
    for (const auto& c : std::vector<Case> { { JELLYFIN_LOG_LIMIT_BYTES, false }, { JELLYFIN_LOG_LIMIT_BYTES + 1, true } }) {
        // Starts each case from an empty folder, so a backup from the case before cannot be
        // mistaken for a new one.
        std::filesystem::remove_all(paths().logs);
        std::filesystem::create_directories(paths().logs);
        kemra::testing::write_text(paths().logs / JELLYFIN_LOG_BACKUP, "older backup");
        // resize_file needs an existing file, so the comma expression first creates an empty one
        // and then yields its path.
        std::filesystem::resize_file(
            (std::ofstream(log_file()).close(), log_file()), c.size);
        rotate_jellyfin_log(*state, paths().logs, "next");
        EXPECT_EQ(std::filesystem::file_size(log_file()), c.rotated ? 5u : c.size + 5) << c.size;
        EXPECT_EQ(std::filesystem::file_size(paths().logs / JELLYFIN_LOG_BACKUP), c.rotated ? c.size : 12u) << c.size;
    }
}

}
}
