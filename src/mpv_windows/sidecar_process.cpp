/*
 * Starts one mpv child process, connects to it over an IPC socket and tears it down again.
 * init_sidecar chooses between reconnecting to a live process and a fresh spawn; spawn_sidecar_mpv
 * builds the arguments, launches mpv, then connects, and clears everything through
 * reset_sidecar_state if mpv dies at once or the connection fails. What runs is recorded in the
 * shared MpvState: while monitor_task is set, another spawn returns without starting anything, so
 * it has to be cleared first.
 */
#include "mpv_windows/sidecar_process.h"

#include "audio_capture/audio_capture.h"
#include "core/log.h"
#include "core/redact.h"
#include "mpv_core/main_thread_call.h"
#include "mpv_windows/ipc_channel.h"
#include "mpv_windows/logger.h"
#include "mpv_windows/process_monitor.h"
#include "mpv_windows/video_host.h"
#include "mpv_windows/window_lookup.h"
#include "platform/child_process.h"
#include "proxy/process_proxy.h"
#include "platform/spawn.h"
#include "shell/app_handle.h"
#include "tools/tool_finders.h"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace kemra::mpv_windows {

namespace {

using namespace std::chrono_literals;

// Gives the bare name without dashes or value: "--wid=42" becomes "wid". In a string of dashes
// alone nothing else is found, so the min caps the cut at the string's length and the name comes
// out empty.
std::string option_name(std::string_view option)
{
    option.remove_prefix(std::min(option.find_first_not_of('-'), option.size()));
    return std::string(option.substr(0, option.find('=')));
}

std::optional<std::string> find_mpv(const MpvState& state)
{
    if (state.tools.find_mpv)
        return state.tools.find_mpv();
    if (auto found = tools::find_mpv())
        return found->string();
    return std::nullopt;
}

std::optional<std::string> find_ytdlp(const MpvState& state)
{
    return state.tools.find_ytdlp ? state.tools.find_ytdlp() : tools::find_ytdlp();
}

std::string startup_hint(const std::string& program)
{
    std::string beside = "next to the program";
    if (auto search = tools::ToolSearch::from_process(); search.program_folder)
        beside = fmt::format("in {}", search.program_folder->string());
    return fmt::format(" Kemra starts mpv from \"mpv-{}\" or \"mpv\" {}, else from \"mpv\" on PATH; it started {}."
                       " Check that this is a working mpv and that nothing (such as a security tool) stops it.",
        tools::TARGET_TRIPLE, beside, program);
}

// The proxy travels over the socket, never on the command line, where every
// local user could read it.
std::optional<std::string> http_proxy()
{
    const char* value = std::getenv("ALL_PROXY");
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// Needs a connected IPC channel, so it runs after connect_sidecar_ipc. A failure is only logged,
// and the start still counts as a success.
void send_proxy(MpvState& state)
{
    auto proxy = http_proxy();
    if (!proxy)
        return;
    // A proxy URL can carry a user name and password, so the log gets the redacted form while mpv
    // gets the full value.
    logger()->info("[MPV] Setting http-proxy={}", redact_url(*proxy));
    if (auto set = sidecar_set_property(state, "http-proxy", *proxy); !set)
        logger()->warn("[MPV] Could not set the proxy: {}", set.error().message);
}

void destroy_host(shell::AppHandle& app, MpvState& state)
{
    // Taking the host out of the state makes the next main_video_host call create a new one. The
    // callback holds its own reference, so the host stays valid even if the wait ends before the
    // main thread runs it.
    auto host = state.video_host.take();
    if (!host)
        return;
    (void)mpv_core::call_on_main<bool>(app.main_thread(), [host] {
        host->destroy();
        return true;
    }, 5s, {});
}

Result<std::optional<std::uint64_t>> video_window(shell::AppHandle& app, MpvState& state)
{
    if (state.tools.video_window)
        return state.tools.video_window();
    auto host = KEMRA_TRY(main_video_host(app));
    return std::optional<std::uint64_t>(host->xid());
}

// Lowers the spawning flag on every way out of spawn_sidecar_mpv, early error returns included.
// Only the call that raised the flag may build it, or it would clear another call's mark.
struct SpawningFlag {
    MpvState& state;
    ~SpawningFlag() { state.spawning.set(false); }
};

}

bool has_ytdl_path_arg(const std::vector<std::string>& options)
{
    return std::any_of(options.begin(), options.end(), [](const std::string& option) {
        return option.starts_with("--ytdl-path")
            || (option.starts_with("--script-opt") && option.find("ytdl_hook-ytdl_path") != std::string::npos);
    });
}

std::vector<std::string> drop_engine_options(const std::vector<std::string>& options)
{
    std::vector<std::string> kept;
    for (const auto& option : options) {
        auto name = option_name(option);
        if (name == "wid" || name == "idle") {
            logger()->warn("Refused MPV argument that the sidecar engine sets itself: --{}", name);
            continue;
        }
        kept.push_back(option);
    }
    return kept;
}

std::vector<std::string> sidecar_arguments(const SpawnPlan& plan)
{
    std::vector<std::string> args { "--input-ipc-server=" + plan.socket.string() };
    if (plan.window)
        args.push_back(fmt::format("--wid={}", *plan.window));
    for (const char* fixed : { "--title=KEMRA_MPV_MAIN", "--force-window=immediate", "--idle=yes", "--keep-open=yes",
             "--cache=yes", "--no-osc", "--no-osd-bar", "--osd-level=0", "--input-default-bindings=no",
             "--no-input-cursor", "--cursor-autohide=no", "--msg-level=all=warn" })
        args.emplace_back(fixed);
    args.push_back("--log-file=" + plan.log_file.string());
    // mpv lets a later option override an earlier one, so the caller's options follow the fixed
    // ones and can change them.
    args.insert(args.end(), plan.extra.begin(), plan.extra.end());
    if (plan.ytdlp) {
        // mpv reads a backslash in option values as an escape.
        std::string path;
        for (char c : *plan.ytdlp)
            path += c == '\\' ? std::string("\\\\") : std::string(1, c);
        args.push_back("--script-opts-append=ytdl_hook-ytdl_path=" + path);
    }
    return args;
}

bool process_is_alive(const MpvState& state)
{
    auto child = state.child.get();
    return child && child->alive();
}

Result<void> init_sidecar(shell::AppHandle& app, MpvState& state, const std::vector<std::string>& options,
    const std::filesystem::path& log_file)
{
    auto list = drop_engine_options(options);
    // A monitor without a live process means mpv was started and has since died. No monitor means
    // there is nothing to clear, and the code goes straight to the spawn.
    bool monitored = state.monitor_task.get() != nullptr;
    pid_t pid = state.pid.get();
    if (monitored && pid != 0 && process_is_alive(state)) {
        logger()->info("[MPV] Process alive (pid={}), reconnecting IPC...", pid);
        // Built from the same inputs as in spawn_sidecar_mpv, so this is the socket the running
        // mpv was told to listen on.
        auto socket = sidecar_socket_path(state, app.paths().runtime, ::getpid());
        KEMRA_TRY(connect_sidecar_ipc(app, state, socket));
        send_proxy(state);
        return {};
    }
    if (monitored) {
        logger()->warn("[MPV] Previous process (pid={}) is dead; clearing state and respawning", pid);
        // Without this the old monitor_task would make spawn_sidecar_mpv return success at once
        // without starting anything.
        reset_sidecar_state(app, state);
    }
    auto first = spawn_sidecar_mpv(app, state, list, log_file, true);
    if (first)
        return {};
    // A retry makes sense only if the first try added a yt-dlp path. With none found, or with the
    // path named by the caller, the second argument list would equal the first.
    if (!find_ytdlp(state) || has_ytdl_path_arg(list))
        return first;
    logger()->warn("[MPV] First spawn failed ({}). Retrying WITHOUT ytdl-hook path...", first.error().message);
    reset_sidecar_state(app, state);
    return spawn_sidecar_mpv(app, state, list, log_file, false);
}

Result<void> spawn_sidecar_mpv(shell::AppHandle& app, MpvState& state, const std::vector<std::string>& options,
    const std::filesystem::path& log_file, bool ytdl_hook)
{
    {
        // Both values are checked and the flag is raised under the two locks, so two callers
        // cannot both go on to spawn. Success here means that another call is starting mpv or that
        // one is already recorded, not that the connection is ready. The locks end with this
        // block, before the slow steps below.
        std::lock_guard spawning(state.spawning.mutex());
        if (state.spawning.locked_value())
            return {};
        std::lock_guard monitor(state.monitor_task.mutex());
        if (state.monitor_task.locked_value())
            return {};
        state.spawning.locked_value() = true;
    }
    SpawningFlag clear_on_return { state };

    auto socket = sidecar_socket_path(state, app.paths().runtime, ::getpid());
    auto window = KEMRA_TRY(video_window(app, state));
    std::error_code ignored;
    std::filesystem::remove(log_file, ignored);
    // mpv refuses to listen where an earlier run left its socket.
    std::filesystem::remove(socket, ignored);

    SpawnPlan plan { socket, window, log_file, options, std::nullopt };
    if (ytdl_hook && !has_ytdl_path_arg(options)) {
        if (auto ytdlp = find_ytdlp(state)) {
            logger()->info("[MPV] Auto-detected yt-dlp at: {}", *ytdlp);
            plan.ytdlp = *ytdlp;
        } else {
            logger()->info("[MPV] No yt-dlp/youtube-dl found; YouTube URLs may fail");
        }
    }
    auto args = sidecar_arguments(plan);
    logger()->info("[MPV] Spawning mpv with {} args: {}", args.size(), redact_text(fmt::format("{}", fmt::join(args, " "))));

    auto program = find_mpv(state);
    if (!program)
        return Error { std::string(MPV_NOT_FOUND) };
    std::vector<std::string> argv { *program };
    argv.insert(argv.end(), args.begin(), args.end());
    auto monitor = std::make_shared<ProcessMonitor>(app_emitter(app));
    // Socket and log are this user's alone; mpv ends with the thread that started it.
    auto spawned = platform::ChildProcess::spawn({ .argv = std::move(argv),
                                                     .environment = proxy::stream_environment(app),
                                                     .umask = 077,
                                                     .parent_death_signal = SIGTERM },
        monitor->handler());
    if (!spawned)
        return Error::format("Failed to spawn mpv: {}", spawned.error().message);
    auto child = spawned.release_value();
    monitor->watch(child);
    pid_t pid = child->pid();
    logger()->info("[MPV] mpv spawned with pid={}", pid);
    // Recorded before the startup check, so that reset_sidecar_state can find and kill this
    // process if a later step fails.
    state.pid.set(pid);
    state.child.set(child);
    state.monitor_task.set(monitor);
    audio_capture::start_audio_capture(app, static_cast<std::uint32_t>(pid));

    // Watches for an early exit first, so a program that quits at once is reported as such and not
    // as a failed connection.
    if (child->wait_for_exit(state.timings.startup_check) || !process_is_alive(state)) {
        logger()->error("[MPV] mpv process (pid={}) died during startup", pid);
        reset_sidecar_state(app, state);
        return Error::format("mpv process (pid={}) died during startup.{}", pid, startup_hint(*program));
    }
    if (auto connected = connect_sidecar_ipc(app, state, socket); !connected) {
        logger()->error("[MPV] IPC connection failed: {}", connected.error().message);
        reset_sidecar_state(app, state);
        return connected;
    }
    send_proxy(state);
    // A missing window is no error here: sidecar_set_geometry searches again.
    if (auto found = find_mpv_window_by_pid(window, pid)) {
        state.mpv_window.set(*found);
        logger()->info("[MPV] Main MPV window cached on spawn: {}", *found);
    }
    return {};
}

Result<void> sidecar_set_property(MpvState& state, std::string_view name, const Json& value)
{
    KEMRA_TRY(sidecar_ipc_request(state, "set_property", { Json(name), value }));
    return {};
}

Result<void> sidecar_set_geometry(
    shell::AppHandle& app, MpvState& state, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height)
{
    if (!app.main_window())
        return Error { "Main window not found" };
    auto host = state.video_host.get();
    if (!host) {
        logger()->warn("[MPV] mpv_set_geometry: target MPV window not found (pid={})", state.pid.get());
        return {};
    }
    // With both sizes 0 the placement keeps its default values. If just one is 0, as in 0 by 90,
    // it is passed on as given.
    mpv_core::VideoPlacement placement;
    if (width != 0 || height != 0)
        placement = { false, x, y, width, height };
    KEMRA_TRY(place_video_host(app, placement));
    // mpv's own window follows the host; keep knowing which one it is.
    auto known = state.mpv_window.get();
    // A cached id can outlive its window, so it is checked before it is kept. If it is stale, the
    // search goes by process id first and falls back to the title.
    if (known == 0 || !is_mpv_window(known)) {
        state.mpv_window.set(0);
        std::optional<std::uint64_t> found;
        if (pid_t pid = state.pid.get(); pid != 0)
            found = find_mpv_window_by_pid(host->xid(), pid);
        if (!found)
            found = find_child_window_by_title(host->xid(), MPV_WINDOW_TITLE);
        if (found)
            state.mpv_window.set(*found);
    }
    return {};
}

void kill_sidecar_mpv(shell::AppHandle& app, MpvState& state)
{
    // Closed on purpose: neither the reader nor the monitor reports it.
    disconnect_sidecar_ipc(state);
    // Taking each value leaves the state empty, so a second call has no monitor to stop and no
    // child to kill.
    if (auto monitor = state.monitor_task.take())
        monitor->stop();
    if (auto child = state.child.take())
        child->kill(state.timings.kill_grace);
    state.pid.set(0);
    state.mpv_window.set(0);
    destroy_host(app, state);
}

void reset_sidecar_state(shell::AppHandle& app, MpvState& state)
{
    logger()->warn("[MPV] Clearing MPV state for respawn...");
    kill_sidecar_mpv(app, state);
    // kill_sidecar_mpv leaves this flag alone, and while it is true spawn_sidecar_mpv starts
    // nothing.
    state.spawning.set(false);
}

}
