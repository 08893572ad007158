/*
 * Drives the sidecar engine through the player's commands and checks the life of its mpv process,
 * from building the arguments through failed starts, reconnects and a kill from outside to a stop
 * on purpose. The fixture shares one MpvState with the harness app, so a test can call a command
 * and then read the pid, the child and the pending requests directly. Tests of failed starts
 * replace the lookup functions in state->tools, in most cases with a shell script that logs its
 * arguments and exits; the others need a working mpv. The option tests call plain functions and
 * start nothing.
 */
#include "mpv_windows/ipc_channel.h"
#include "mpv_windows/sidecar_process.h"
#include "platform/child_process.h"

#include "../mpv_core/player_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kemra::mpv_windows {
namespace {

using namespace std::chrono_literals;
using kemra::testing::PlayerHarness;
using kemra::testing::TempDir;

// Uses lstat, so a symbolic link reports its own mode and not its target's. A path that cannot be
// read gives 0, which also passes a check for absent group and other bits, so existence needs its
// own check.
unsigned mode_of(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// The player harness with the sidecar engine chosen and its state managed,
// drawing nowhere (these tests need no window).
class SidecarTest : public ::testing::Test {
protected:
    SidecarTest()
    {
        // The state must be managed before it can be fetched. The pointer kept here is the same
        // object the commands use, so changes to timings and tools take effect on them.
        harness.app().manage(std::make_shared<MpvState>());
        state = harness.app().state<MpvState>();
        state->timings.startup_check = 300ms;
        // Fifty attempts 100 ms apart give a real mpv about five seconds to open its socket.
        state->timings.connect_attempts = 50;
        state->timings.connect_interval = 100ms;
        state->tools.video_window = [] { return Result<std::optional<std::uint64_t>>(std::nullopt); };
        // With no yt-dlp found, no hook is added and a failed start is not repeated; the retry
        // test replaces this function.
        state->tools.find_ytdlp = [] { return std::optional<std::string>(); };
        harness.set_settings({ { "playerEngine", "sidecar" } });
    }

    // A stand-in for mpv: a shell script that appends its arguments, one
    // start per line, to starts.txt and then runs `body`.
    void fake_mpv(const std::string& body)
    {
        auto script = folder / "fake-mpv";
        // The shell's $* joins the arguments with spaces, so each start adds one line. Appending
        // keeps earlier starts, which is how retries are counted.
        kemra::testing::write_text(script,
            "#!/bin/sh\necho \"$*\" >> '" + (folder / "starts.txt").string() + "'\n" + body + "\n");
        ::chmod(script.c_str(), 0755);
        // Takes a copy of the path, because the state keeps this function after fake_mpv has
        // returned.
        state->tools.find_mpv = [script] { return std::optional<std::string>(script.string()); };
    }
    std::vector<std::string> starts()
    {
        std::vector<std::string> lines;
        // No file means the script has not run, which counts as zero starts and not as an error.
        if (!std::filesystem::exists(folder / "starts.txt"))
            return lines;
        std::istringstream text(kemra::testing::read_text(folder / "starts.txt"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    // The default arguments select null video and audio outputs, so a real mpv needs no display or
    // sound device.
    Result<Json> init(std::vector<std::string> args = { "--vo=null", "--ao=null" })
    {
        return harness.call("init_mpv", { { "args", args } });
    }
    // A stop is complete when all three traces are gone: the monitor task, the pid and the child
    // handle. The spawning flag is not covered, so tests check it separately.
    bool stopped() const { return !state->monitor_task.get() && state->pid.get() == 0 && !state->child.get(); }

    TempDir folder { "kemra-sidecar" };
    PlayerHarness harness;
    std::shared_ptr<MpvState> state;
};

TEST(SidecarOptionsTest, YtdlpPathOptionsOfTheUser)
{
    struct Case {
        std::vector<std::string> options;
        bool expected;
    };
    // The path counts as set by the direct option or by the ytdl_hook-ytdl_path key in either form
    // of script-opts. Other script options, --ytdl itself and an empty list do not count.
    for (const auto& c : std::vector<Case> { { { "--ytdl-path=/opt/yt" }, true },
             { { "--script-opts=ytdl_hook-ytdl_path=/opt/yt" }, true },
             { { "--script-opts-append=ytdl_hook-ytdl_path=/x" }, true },
             { { "--script-opts=osc-visibility=never" }, false }, { { "--ytdl=yes", "--volume=50" }, false }, { {}, false } })
        EXPECT_EQ(has_ytdl_path_arg(c.options), c.expected) << (c.options.empty() ? "" : c.options[0]);
}

TEST(SidecarOptionsTest, OptionsThatWouldBreakTheEngineAreDropped)
{
    // Whole option names are compared, with or without a value: --idle and --idle=no go, but
    // --idle-timeout=3 stays, as does --window-scale next to --wid. The kept options stay in
    // order.
    EXPECT_EQ(drop_engine_options({ "--wid=12345", "--idle=no", "--idle", "--volume=50", "--window-scale=2",
                  "--idle-timeout=3" }),
        (std::vector<std::string> { "--volume=50", "--window-scale=2", "--idle-timeout=3" }));
}

TEST(SidecarOptionsTest, ArgumentsInTheirFixedOrder)
{
    // Every optional part is set, which gives the longest list. The page's options follow the
    // fixed ones, and the yt-dlp path comes last.
    SpawnPlan plan { "/run/user/1/kemra/mpv-socket-7", 4242, "/logs/mpv.log", { "--vo=null" }, "/opt/a\\b/yt-dlp" };
    auto args = sidecar_arguments(plan);
    ASSERT_EQ(args.size(), 17u);
    EXPECT_EQ(args[0], "--input-ipc-server=/run/user/1/kemra/mpv-socket-7");
    EXPECT_EQ(args[1], "--wid=4242");
    EXPECT_EQ(args[2], "--title=KEMRA_MPV_MAIN");
    EXPECT_EQ(args[14], "--log-file=/logs/mpv.log");
    EXPECT_EQ(args[15], "--vo=null");
    // Backslashes are doubled for mpv's option parser. In these literals the path holds one
    // backslash and the argument two.
    EXPECT_EQ(args[16], "--script-opts-append=ytdl_hook-ytdl_path=/opt/a\\\\b/yt-dlp");
    plan.window.reset();
    plan.ytdlp.reset();
    // Without a window and a yt-dlp path both their arguments disappear: 17 - 2 = 15.
    EXPECT_EQ(sidecar_arguments(plan).size(), 15u);
    // No proxy ever goes on the command line.
    for (const auto& arg : args)
        EXPECT_FALSE(arg.starts_with("--http-proxy")) << arg;
}

TEST_F(SidecarTest, NoMpvAnywhere)
{
    state->tools.find_mpv = [] { return std::optional<std::string>(); };
    auto started = init();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "Failed to create sidecar: mpv not found");
    EXPECT_TRUE(stopped());
    EXPECT_FALSE(state->spawning.get());
}

TEST_F(SidecarTest, AnMpvThatExitsAtOnceFailsTheStartWithAHintAndLeavesTheStateStopped)
{
    fake_mpv("exit 1");
    auto started = init();
    ASSERT_FALSE(started);
    const auto& message = started.error().message;
    // The pid differs on each run, so the message is checked in pieces around it.
    EXPECT_TRUE(message.starts_with("mpv process (pid=")) << message;
    EXPECT_NE(message.find(") died during startup. "), std::string::npos) << message;
    EXPECT_NE(message.find("PATH"), std::string::npos) << message;
    EXPECT_NE(message.find((folder / "fake-mpv").string()), std::string::npos) << message;
    EXPECT_TRUE(stopped());
    EXPECT_FALSE(state->spawning.get());
    // One start, because no hook was added that a second try could leave out.
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(SidecarTest, RetriesWithoutTheYtdlpHookOnlyWhenItWasAddedAutomatically)
{
    struct Case {
        std::string name;
        bool ytdlp_found;
        std::vector<std::string> page_args;
        // One entry per expected start, so its size is also the number of starts.
        std::vector<bool> hook_in_each_start;
    };
    // In the first case the start with the hook dies and a second one runs without it. In the
    // other two no automatic hook was added, so the first failure is final.
    const std::vector<Case> cases {
        { "found, not set by the user", true, {}, { true, false } },
        { "not found", false, {}, { false } },
        { "set by the user", true, { "--ytdl-path=/opt/own-yt-dlp" }, { false } },
    };
    for (const auto& c : cases) {
        // The script appends to this file, so lines of the previous case would be counted again.
        std::filesystem::remove(folder / "starts.txt");
        fake_mpv("exit 1");
        state->tools.find_ytdlp = [found = c.ytdlp_found] {
            return found ? std::optional<std::string>("/opt/yt-dlp") : std::nullopt;
        };
        auto args = c.page_args;
        ASSERT_FALSE(init(args)) << c.name;
        auto lines = starts();
        ASSERT_EQ(lines.size(), c.hook_in_each_start.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].find("ytdl_hook-ytdl_path=/opt/yt-dlp") != std::string::npos, c.hook_in_each_start[i])
                << c.name << ": " << lines[i];
        EXPECT_TRUE(stopped()) << c.name;
    }
}

TEST_F(SidecarTest, SocketAndLogAreThisUsersAlone)
{
    auto started = init();
    ASSERT_TRUE(started) << started.error().message;
    // The file name holds this process's pid, not mpv's, so asking again gives the path of the
    // running engine.
    auto socket = sidecar_socket_path(*state, harness.paths().runtime, ::getpid());
    EXPECT_EQ(socket, harness.paths().runtime / "kemra" / ("mpv-socket-" + std::to_string(::getpid())));
    EXPECT_EQ(mode_of(socket.parent_path()), 0700u);
    // Only the group and other bits must be clear here, while the folder above must be exactly
    // 0700.
    EXPECT_EQ(mode_of(socket) & 077, 0u);
    auto log = harness.paths().logs / "mpv.log";
    ASSERT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(mode_of(log) & 077, 0u);
}

TEST_F(SidecarTest, ASocketFolderThatIsNotOursIsNeverUsed)
{
    auto runtime = harness.paths().runtime;
    std::filesystem::create_directories(runtime);
    auto elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The link takes the place of the expected folder. Its target belongs to this user, yet the
    // path must lie neither in the link nor in the target, but in another folder with mode 0700.
    std::filesystem::create_directory_symlink(elsewhere, runtime / "kemra");
    auto socket = sidecar_socket_path(*state, runtime, ::getpid());
    EXPECT_NE(socket.parent_path(), runtime / "kemra");
    EXPECT_NE(socket.parent_path(), elsewhere);
    EXPECT_EQ(mode_of(socket.parent_path()), 0700u);
    // The same folder on the next call, so a reconnect finds the same socket.
    EXPECT_EQ(sidecar_socket_path(*state, runtime, ::getpid()), socket);
}

TEST_F(SidecarTest, APageReloadReconnectsToTheOneRunningMpv)
{
    ASSERT_TRUE(init());
    pid_t first = state->pid.get();
    ASSERT_NE(first, 0);
    ASSERT_TRUE(harness.wait_event("mpv-ready"));
    // The second call finds a live mpv and connects to it again, so the pid stays the same and the
    // volume of 30 is never applied.
    ASSERT_TRUE(init({ "--vo=null", "--ao=null", "--volume=30" }));
    EXPECT_EQ(state->pid.get(), first);
    ASSERT_TRUE(harness.wait_event("mpv-ready"));
    EXPECT_TRUE(state->child.get()->alive());
    // The options of a reconnect take no effect on the running mpv.
    auto volume = harness.call("mpv_get_property", { { "name", "volume" } });
    ASSERT_TRUE(volume) << volume.error().message;
    EXPECT_NE(volume.value(), 30.0);

    // Events arrive once, over the newest connection only.
    auto clip = kemra::testing::MediaClips::get().folder / "short.ts";
    ASSERT_TRUE(harness.call("mpv_load", { { "url", clip.string() } }));
    ASSERT_TRUE(harness.wait_event("mpv-file-loaded"));
    // Leaves time for a second copy from an old connection to arrive before the events are
    // counted.
    harness.pump(300ms);
    EXPECT_EQ(harness.events("mpv-file-loaded").size(), 1u);
    EXPECT_TRUE(harness.events("mpv-error").empty());
}

TEST_F(SidecarTest, AnMpvKilledFromOutsideIsReportedAndReplacedByTheNextStart)
{
    ASSERT_TRUE(init());
    pid_t first = state->pid.get();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // The monitor and the reader report independently, in either order.
    for (int i = 0; i < 200 && (harness.events("mpv-terminated").empty() || harness.events("mpv-error").empty()); ++i)
        harness.pump(50ms);
    EXPECT_EQ(harness.events("mpv-terminated"), std::vector<Json> { "MPV process terminated unexpectedly" });
    EXPECT_EQ(harness.events("mpv-error"), std::vector<Json> { "IPC connection lost" });
    // Requests fail at once, not after the time-out.
    state->timings.request_timeout = 60s;
    auto request = harness.call("mpv_get_property", { { "name", "volume" } });
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().message, "IPC not connected");

    // The dead process must not be taken for a running one: this call has to start a new mpv and
    // connect to it.
    ASSERT_TRUE(init());
    EXPECT_NE(state->pid.get(), first);
    EXPECT_TRUE(state->child.get()->alive());
    ASSERT_TRUE(harness.call("mpv_get_property", { { "name", "volume" } }));
}

TEST_F(SidecarTest, AFrozenMpvIsAnsweredAtOnceWhenItsQueueIsFullAndStillKilled)
{
    ASSERT_TRUE(init());
    ASSERT_TRUE(harness.wait_event("mpv-ready"));
    // Held separately because the kill clears the state's handle, and the test still has to ask
    // whether the process died.
    auto child = state->child.get();
    // A stopped process keeps its socket open, so the connection looks alive and requests time out
    // instead of being refused.
    ASSERT_TRUE(child->signal(SIGSTOP));
    state->timings.request_timeout = 20ms;
    // A frozen process cannot quit on request, so the wait before killing it by force is kept
    // short.
    state->timings.kill_grace = 50ms;

    // Long values fill the socket, then the writer's queue; no request waits for room.
    Json set_title { { "name", "force-media-title" }, { "value", std::string(60 * 1024, 't') } };
    std::size_t timed_out = 0;
    Result<Json> set = harness.call("mpv_set_property", set_title);
    // A time-out means the line was accepted but not answered, so the loop goes on until another
    // outcome shows that there is no room left. The limit of 10000 keeps it from running forever.
    while (!set && set.error().message == "Timeout" && timed_out < 10000) {
        ++timed_out;
        set = harness.call("mpv_set_property", set_title);
    }
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().message, "Player is not answering");
    // The queue must have taken its full capacity before the first refusal; lines held by the
    // socket come on top.
    EXPECT_GE(timed_out, WRITER_CAPACITY);
    // Even a short command is refused while the queue is full.
    EXPECT_EQ(harness.call("mpv_pause").error().message, "Player is not answering");
    // Neither the requests that timed out nor the refused ones may leave an entry behind.
    EXPECT_EQ(state->pending_requests->size(), 0u);

    // The kill has to work although no command can get through to mpv any more.
    ASSERT_TRUE(harness.call("mpv_kill"));
    EXPECT_FALSE(child->alive());
    EXPECT_TRUE(stopped());
}

TEST_F(SidecarTest, PlaysAClipAndAStopOnPurposeReportsNothing)
{
    ASSERT_TRUE(init());
    kemra::testing::MediaServer server(kemra::testing::MediaClips::get().folder);
    ASSERT_TRUE(harness.call("mpv_load", { { "url", server.url("/hls/index.m3u8") } }));
    ASSERT_TRUE(harness.call("mpv_play"));
    // Playing is just the reverse of pause and is true before anything is shown. A core that is
    // not idle and a position above zero in the same status prove that the clip runs.
    auto playing = harness.wait_event("mpv-status", [](const Json& status) {
        return status["playing"] == true && status["coreIdle"] == false && status["position"].get<double>() > 0;
    });
    ASSERT_TRUE(playing);
    auto child = state->child.get();
    ASSERT_TRUE(harness.call("mpv_kill"));
    EXPECT_FALSE(child->alive());
    EXPECT_TRUE(stopped());
    // A late report from the monitor or the reader would turn up in this time. The same two events
    // are required when mpv is killed from outside.
    harness.pump(300ms);
    EXPECT_TRUE(harness.events("mpv-terminated").empty());
    EXPECT_TRUE(harness.events("mpv-error").empty());
    EXPECT_EQ(harness.call("mpv_get_property", { { "name", "volume" } }).error().message, "IPC not connected");
}

}
}
