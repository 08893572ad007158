/*
 * Tests the pop-out without a real mpv: first the functions that build its arguments, then the
 * commands as the harness calls them. For the commands, a process record is placed in the shared
 * state with one end of a socket pair as its channel; handlers write JSON lines into it and the
 * test reads them at the other end. The harness also collects event names, which show when a close
 * is reported. The record is guarded by the state's mutex, so tests that replace it take the lock
 * first.
 */
#include "mpv_core/arg_filter.h"
#include "mpv_popout/popout.h"
#include "mpv_popout/popout_args.h"
#include "mpv_popout/popout_pipe.h"

#include "platform/child_process.h"

#include "popout_harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <array>

namespace kemra::mpv_popout {
namespace {

using testing::PopoutHarness;

// Runs both stages, defaults first and the filter second, so the expected lists show their joint
// result. With --vo=direct3d the first stage leaves out --vo=gpu because a driver was named, then
// the filter drops the named one, and only --hwdec=auto is left.
std::vector<std::string> params_for(const std::string& custom, const std::optional<Json>& hwdec)
{
    return mpv_core::sanitize_mpv_args(popout_user_params(custom, hwdec));
}

TEST(PopoutArguments, UserParametersAndDefaults)
{
    struct Case {
        const char* name;
        std::string custom;
        std::optional<Json> hwdec;
        std::vector<std::string> expected;
    };
    // A missing setting counts as on, and only a real boolean false turns hardware decoding off.
    // In that case --vo=gpu is not added either. Whole option names are compared, so --volume-max
    // does not pass for --vo, nor --hwdec-codecs for --hwdec.
    const std::vector<Case> cases {
        { "no parameters, setting missing", "", std::nullopt, { "--vo=gpu", "--hwdec=auto" } },
        { "a setting of another type counts as on", "", Json("false"), { "--vo=gpu", "--hwdec=auto" } },
        { "hardware decoding off", "", Json(false), { "--hwdec=no" } },
        { "hardware decoding off keeps the user's driver", "--vo=x11", Json(false), { "--hwdec=no", "--vo=x11" } },
        // Detected without dashes, then dropped by the filter; the comment goes first.
        { "undashed hwdec and a comment", "hwdec=d3d11va\n# a note\n\n  --cache-secs=5  ", Json(true),
            { "--vo=gpu", "--cache-secs=5" } },
        { "a blocked output driver still counts as explicit", "--vo=direct3d", std::nullopt, { "--hwdec=auto" } },
        { "the blank form is explicit too", "--hwdec vaapi\n--vo x11", std::nullopt, { "--hwdec vaapi", "--vo x11" } },
        { "names that only begin alike are not explicit", "--hwdec-codecs=all\n--volume-max=150", std::nullopt,
            { "--vo=gpu", "--hwdec=auto", "--hwdec-codecs=all", "--volume-max=150" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(params_for(c.custom, c.hwdec), c.expected) << c.name;
}

TEST(PopoutArguments, FixedOrderWithOnTopAfterNoBorder)
{
    // The user's lines come last, and mpv lets a later option override an earlier one, so their
    // place matters as much as their presence.
    auto args = popout_arguments("/run/k/mpv-popout-1-2", true, { "--vo=x11" });
    const std::vector<std::string> expected { "--input-ipc-server=/run/k/mpv-popout-1-2", "--title=KEMRA_POPOUT",
        "--force-window=immediate", "--idle=yes", "--keep-open=yes", "--cache=yes", "--volume=100", "--mute=no",
        "--no-border", "--ontop", "--vo=x11" };
    EXPECT_EQ(args, expected);
    auto plain = popout_arguments("/s", false, {});
    // With on-top off and no user lines, nothing may follow --no-border.
    EXPECT_EQ(plain.back(), "--no-border");
    // The proxy never reaches the command line, where every local user can read it.
    for (const auto& arg : args)
        EXPECT_FALSE(arg.starts_with("--http-proxy")) << arg;
}

TEST(PopoutArguments, ParamsDebugReportsTheStoredLines)
{
    // While the setting is off, the stored line is still reported, but nothing is sanitized and
    // nothing counts as dropped.
    EXPECT_EQ(popout_params_debug(Json(false), Json("--vo=x11")).dump(),
        R"({"dropped_count":0,"enabled":false,"raw_loaded":["--vo=x11"],"sanitized":[]})");
    // Of three stored lines, the undashed cache=no and the refused direct3d are dropped, which
    // gives a count of 2.
    EXPECT_EQ(popout_params_debug(Json(true), Json("--vo=x11\ncache=no\n--vo=direct3d")).dump(),
        R"({"dropped_count":2,"enabled":true,"raw_loaded":["--vo=x11","cache=no","--vo=direct3d"],"sanitized":["--vo=x11"]})");
    // Values of the wrong type are no error: a string does not count as enabled, and a number
    // gives no lines.
    EXPECT_EQ(popout_params_debug(Json("yes"), Json(7)).dump(),
        R"({"dropped_count":0,"enabled":false,"raw_loaded":[],"sanitized":[]})");
}

// A record whose command channel is one end of a socket pair; the test reads
// the lines from the other end.
class PopoutCommandsTest : public ::testing::Test {
protected:
    // Puts a record without a window into the state. A test that passes a child keeps its own
    // pointer to it and can ask about the process after the record is gone.
    void install_record(std::shared_ptr<platform::ChildProcess> child = {})
    {
        std::array<int, 2> ends {};
        // Close-on-exec keeps both ends out of processes the test starts. A child that inherited
        // one would hold the channel open, and the reader would never see its end.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
        peer = UniqueFd(ends[1]);
        // The pid is taken before the child is moved into the record, since the move leaves this
        // pointer empty.
        std::uint32_t pid = child ? static_cast<std::uint32_t>(child->pid()) : 1;
        std::lock_guard lock(harness.state->mutex);
        harness.state->record
            = PopoutProcess { std::nullopt, std::make_shared<PopoutPipe>(UniqueFd(ends[0])), pid, std::move(child), {} };
    }

    // The next `count` lines mpv would read.
    std::vector<std::string> read_lines(std::size_t count)
    {
        std::vector<std::string> lines;
        std::string pending;
        std::array<char, 1024> buffer {};
        // Blocks until enough whole lines have come or the other end is closed, so a short result
        // means the channel ended. One block may hold more lines than asked for, and those are
        // returned too: asking for 1 when "a\nb\n" arrives gives both. An exact comparison
        // therefore also catches a line too many.
        while (lines.size() < count) {
            ssize_t got = ::recv(peer.get(), buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            pending.append(buffer.data(), static_cast<std::size_t>(got));
            // A stream socket keeps no message borders, so a line may arrive in pieces. The
            // unfinished rest stays in `pending` for the next block.
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        return lines;
    }

    PopoutHarness harness;
    UniqueFd peer;
};

TEST_F(PopoutCommandsTest, EachCommandSendsItsLine)
{
    install_record();
    struct Case {
        const char* command;
        Json args;
        const char* line;
    };
    const std::vector<Case> cases {
        { "popout_load", { { "url", "http://127.0.0.1:1/a.ts" } }, R"({"command":["loadfile","http://127.0.0.1:1/a.ts"]})" },
        { "popout_stop", Json::object(), R"({"command":["stop"]})" },
        { "popout_toggle_pause", Json::object(), R"({"command":["cycle","pause"]})" },
        { "popout_toggle_fullscreen", Json::object(), R"({"command":["cycle","fullscreen"]})" },
        // A whole number of seconds still goes as a floating-point number.
        { "popout_seek", { { "seconds", 90 } }, R"({"command":["seek",90.0,"absolute"]})" },
        { "popout_seek", { { "seconds", 90.5 } }, R"({"command":["seek",90.5,"absolute"]})" },
        // The value passes unchanged: an integer volume stays an integer.
        { "popout_set_property", { { "property", "volume" }, { "value", 50 } }, R"({"command":["set_property","volume",50]})" },
        { "popout_set_property", { { "property", "user-agent" }, { "value", "UA/1" } },
            R"({"command":["set_property","user-agent","UA/1"]})" },
        { "popout_set_always_on_top", { { "onTop", true } }, R"({"command":["set_property","ontop",true]})" },
    };
    // The line is read back before the next command is sent, so each line is matched to the
    // command that caused it.
    for (const auto& c : cases) {
        auto answer = harness.call(c.command, c.args);
        ASSERT_TRUE(answer) << c.command << ": " << answer.error().message;
        EXPECT_TRUE(answer.value().is_null()) << c.command;
        EXPECT_EQ(read_lines(1), std::vector<std::string> { c.line }) << c.command;
    }
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(true));
}

TEST_F(PopoutCommandsTest, WithoutAPopoutOnlyLoadFails)
{
    // Loading needs a player, so it reports the lack of one. The other commands have nothing to
    // act on and succeed quietly.
    auto load = harness.call("popout_load", { { "url", "http://127.0.0.1:1/a.ts" } });
    ASSERT_FALSE(load);
    EXPECT_EQ(load.error().message, "Popout not running");
    for (const char* command : { "popout_stop", "popout_toggle_pause", "popout_toggle_fullscreen" })
        EXPECT_TRUE(harness.call(command)) << command;
    EXPECT_TRUE(harness.call("popout_seek", { { "seconds", 3 } }));
    EXPECT_TRUE(harness.call("popout_set_always_on_top", { { "onTop", false } }));
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(false));

    // A record without a channel (its socket never opened) answers the same.
    {
        std::lock_guard lock(harness.state->mutex);
        // The running state depends on the record alone, while loading also needs the channel, so
        // the two answers differ here.
        harness.state->record = PopoutProcess { std::nullopt, nullptr, 1, {}, {} };
    }
    EXPECT_EQ(harness.call("popout_load", { { "url", "http://127.0.0.1:1/a.ts" } }).error().message, "Popout not running");
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(true));
}

TEST_F(PopoutCommandsTest, PropertiesAndAddressesTheFilterRefusesAreNeverSent)
{
    install_record();
    // A path prefix such as options/ or a different letter case does not get a name past the
    // filter.
    const std::pair<const char*, Json> refused[] = {
        { "log-file", "/home/u/.bashrc" },
        { "options/input-ipc-server", "/tmp/sock" },
        { "Script-Opts", "ytdl_hook-ytdl_path=/bin/sh" },
        { "af", "lavfi=[ladspa=file=/tmp/x.so]" },
    };
    for (const auto& [property, value] : refused) {
        auto answer = harness.call("popout_set_property", { { "property", property }, { "value", value } });
        ASSERT_FALSE(answer) << property;
        EXPECT_EQ(answer.error().message, mpv_core::refused_option_text(property)) << property;
    }
    for (const char* url : { "av://lavfi:sine", "memory://x", "-", "relative.ts" }) {
        auto load = harness.call("popout_load", { { "url", url } });
        ASSERT_FALSE(load) << url;
        // Only the start is compared, because the reason after it depends on the address.
        EXPECT_THAT(load.error().message, ::testing::StartsWith("Pop-out URL refused: ")) << url;
    }
    auto open = harness.call("popout_open", { { "url", "edl://a;b" }, { "alwaysOnTop", false }, { "customParams", "" } });
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().message, "Pop-out URL refused: unsupported address scheme \"edl\"");
    // The address is checked before the open touches the current record, so a bad one does not
    // cost the user a working player.
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(true)) << "a refused open leaves the running pop-out";

    // Only the command after them reaches mpv.
    ASSERT_TRUE(harness.call("popout_stop"));
    // The socket keeps the order of writing, so a refused command that had slipped through would
    // be read ahead of this line and fail the comparison.
    EXPECT_EQ(read_lines(1), std::vector<std::string> { R"({"command":["stop"]})" });
}

TEST_F(PopoutCommandsTest, AStuckPlayerAnswersAtOnceAndCloseStillEndsIt)
{
    // A frozen mpv: its process is stopped and nothing reads its socket.
    auto frozen = platform::ChildProcess::spawn({ .argv = { "/bin/sleep", "300" }, .capture_output = false });
    ASSERT_TRUE(frozen) << frozen.error().message;
    auto child = frozen.release_value();
    // A stopped process does not act on an ordinary termination signal, so closing must go on to a
    // forced kill once the grace is over.
    ASSERT_TRUE(child->signal(SIGSTOP));
    // Shortened so that the forced kill comes soon.
    harness.state->timings.kill_grace = std::chrono::milliseconds(50);
    install_record(child);

    // The part before the padding is 19 characters long, and 10 * 1024 * 1024 is 10485760, which
    // makes 10485779 bytes. The length is checked before anything is queued.
    auto too_long = harness.call("popout_load", { { "url", "http://127.0.0.1:1/" + std::string(10 * 1024 * 1024, 'a') } });
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message, "Pop-out URL refused: address too long (10485779 bytes, at most 65536)");

    // Long loads fill the socket, then the queue; then every command is refused at once.
    std::string url = "http://127.0.0.1:1/" + std::string(60 * 1024, 'a');
    // At 19 + 61440 = 61459 bytes the address stays under the limit of 65536, yet fills the
    // channel quickly. This counts the loads that were accepted.
    std::size_t queued = 0;
    Result<Json> load = harness.call("popout_load", { { "url", url } });
    // The bound ends the loop if no load is ever refused; the check after it then fails the test.
    while (load && queued < 10000) {
        ++queued;
        load = harness.call("popout_load", { { "url", url } });
    }
    ASSERT_FALSE(load) << "still queued after " << queued;
    EXPECT_EQ(load.error().message, "Pop-out player is not answering");
    // Not an exact count, since the socket's own buffer takes some loads before the queue starts
    // to fill.
    EXPECT_GE(queued, POPOUT_QUEUE_CAPACITY);
    const std::pair<const char*, Json> commands[] = {
        { "popout_stop", Json::object() },
        { "popout_toggle_pause", Json::object() },
        { "popout_seek", { { "seconds", 3 } } },
        { "popout_set_property", { { "property", "volume" }, { "value", 50 } } },
        { "popout_set_always_on_top", { { "onTop", true } } },
    };
    // Without a pop-out most of these succeed quietly. With one that does not answer they must
    // report an error, or the user would think the command had worked.
    for (const auto& [command, args] : commands) {
        auto answer = harness.call(command, args);
        ASSERT_FALSE(answer) << command;
        EXPECT_EQ(answer.error().message, "Pop-out player is not answering") << command;
    }

    EXPECT_TRUE(harness.call("popout_close"));
    // The record is gone by now; the test's own pointer still allows the question.
    EXPECT_FALSE(child->alive()) << "killed after the grace";
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(false));
    EXPECT_EQ(harness.events(), std::vector<std::string> { "popout-closed" });
}

TEST_F(PopoutCommandsTest, CloseWithNothingRunningStillReportsClosed)
{
    // Closing sends its event even when there is no record, so the two calls in this test give two
    // events.
    EXPECT_TRUE(harness.call("popout_close"));
    install_record();
    EXPECT_TRUE(harness.call("popout_close"));
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(false));
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "popout-closed", "popout-closed" }));
    // The channel of the closed record is shut: mpv's end reads its end.
    EXPECT_TRUE(read_lines(1).empty());
}

TEST_F(PopoutCommandsTest, OpenWithoutMpvFailsAndStaysClosed)
{
    // Replaces the lookup, so the result does not depend on whether mpv is installed.
    harness.state->find_mpv = [] { return std::optional<std::string>(); };
    auto open = harness.call("popout_open", { { "url", "http://127.0.0.1:1/a" }, { "alwaysOnTop", false }, { "customParams", "" } });
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().message, "Sidecar error: mpv not found");
    // A failed open still reports the pop-out as closed, exactly once.
    EXPECT_EQ(harness.events(), std::vector<std::string> { "popout-closed" });
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(false));
}

TEST_F(PopoutCommandsTest, AnMpvThatDiesWhileOpeningIsNoPopout)
{
    auto script = harness.folder() / "dying-mpv";
    testing::write_text(script, "#!/bin/sh\nexit 3\n");
    // The script needs its execute bit, or the start itself would fail and the early exit would
    // not be tested.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    harness.state->find_mpv = [script] { return std::optional<std::string>(script.string()); };
    // Long enough for the script's exit to fall inside the wait, where it is noticed.
    harness.state->timings.startup_wait = std::chrono::milliseconds(2000);
    auto open = harness.call("popout_open", { { "url", "http://127.0.0.1:1/a" }, { "alwaysOnTop", false }, { "customParams", "" } });
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().message, "Failed to spawn popout MPV: mpv ended during start-up");
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(false));
    // The early exit is told by the error answer and adds no second event.
    EXPECT_EQ(harness.events(), std::vector<std::string> { "popout-closed" });
}

TEST_F(PopoutCommandsTest, AnOldProcessEndingLeavesTheNewRecord)
{
    {
        std::lock_guard lock(harness.state->mutex);
        harness.state->record = PopoutProcess { std::nullopt, nullptr, 42, {}, {} };
    }
    // The end of a process may be reported after a newer one has taken its place. The pids are
    // compared, so 41 ending leaves the record of 42 alone and sends nothing.
    popout_process_ended(*harness.app, *harness.state, 41);
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(true));
    EXPECT_TRUE(harness.events().empty());
    // Now the pid matches, so the record is cleared and the event is sent.
    popout_process_ended(*harness.app, *harness.state, 42);
    EXPECT_EQ(harness.call("popout_is_running").value(), Json(false));
    EXPECT_EQ(harness.events(), std::vector<std::string> { "popout-closed" });
}

}
}
