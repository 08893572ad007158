/*
 * Runs the life of the pop-out mpv: start the process, connect to its socket, find its window,
 * send commands, and clean up when it ends or is closed. The shared piece is the record in
 * PopoutMpvState; whoever takes it out under the mutex owns the cleanup, so a close and a natural
 * exit never both handle one process. Slow work such as waiting, killing and joining the pipe's
 * threads happens after that mutex is released. An open holds open_mutex from closing the old
 * pop-out to announcing the new one, and takes the state's mutex briefly inside it, never the
 * other way round.
 */
#include "mpv_popout/popout.h"

#include "core/log.h"
#include "core/redact.h"
#include "core/unicode_text.h"
#include "mpv_core/arg_filter.h"
#include "mpv_core/stream_address.h"
#include "mpv_popout/popout_args.h"
#include "mpv_popout/popout_pipe.h"
#include "mpv_windows/private_socket.h"
#include "mpv_windows/window_lookup.h"
#include "platform/child_process.h"
#include "proxy/process_proxy.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "tools/tool_finders.h"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>

namespace kemra::mpv_popout {

namespace {

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::mpv_popout");
}

// What the watcher of one pop-out process shares with its open.
struct Watch {
    // Stays 0 until spawn has returned. The watcher can run before that, hence the atomic.
    std::atomic<std::uint32_t> pid { 0 };
    // Set under the state's mutex once the process has ended.
    bool ended { false };
};

std::optional<std::string> locate_mpv(const PopoutMpvState& state)
{
    // A finder set in the state decides alone: when it returns nothing, the regular search is not
    // tried.
    if (state.find_mpv)
        return state.find_mpv();
    if (auto found = tools::find_mpv())
        return found->string();
    return std::nullopt;
}

std::filesystem::path socket_path(shell::AppHandle& app, PopoutMpvState& state)
{
    std::filesystem::path folder;
    {
        std::lock_guard lock(state.mutex);
        // The remembered folder is checked again at each open and chosen anew if it is no longer
        // private. Without a choice the system's temporary folder serves.
        if (!state.socket_folder || !mpv_windows::is_private_folder(*state.socket_folder))
            state.socket_folder = mpv_windows::choose_socket_folder(app.paths().runtime);
        folder = state.socket_folder.value_or(std::filesystem::temp_directory_path());
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // Process id and milliseconds keep names apart between programs and between successive opens,
    // for example mpv-popout-4242-1700000000000.
    return folder / fmt::format("mpv-popout-{}-{}", ::getpid(), ms.count());
}

void remove_socket(const std::filesystem::path& socket)
{
    // The error code overload keeps a failed removal from throwing; a file that is already gone is
    // no error either.
    std::error_code ignored;
    if (!socket.empty())
        std::filesystem::remove(socket, ignored);
}

// Stops a record that was taken out of the state. The pipe goes first, so
// nothing more is written to a dying mpv.
void stop_record(PopoutProcess record, std::chrono::milliseconds grace)
{
    record.sender.reset();
    if (record.child) {
        record.child->kill(grace);
        record.child->stop_output();
    }
    remove_socket(record.socket);
}

// The handler holds the state weakly, so a late report cannot keep it alive, but it holds the app
// by reference, so the app must outlive the child's reports.
platform::ChildOutputHandler watcher(shell::AppHandle& app, std::weak_ptr<PopoutMpvState> weak, std::shared_ptr<Watch> watch)
{
    return [&app, weak = std::move(weak), watch](const platform::ChildOutput& report) {
        using Kind = platform::ChildOutput::Kind;
        if (report.kind == Kind::Stderr) {
            logger()->debug("[MPV-POPOUT] Stderr: {}", redact_text(utf8_lossy(report.text)));
            return;
        }
        if (report.kind != Kind::Terminated)
            return;
        auto state = weak.lock();
        if (!state)
            return;
        {
            // The scope must close before popout_process_ended, which locks the same non-recursive
            // mutex. Setting the flag first covers both orders: an open that has not stored its
            // record yet sees the flag, and a record already stored is taken out by the call
            // below.
            std::lock_guard lock(state->mutex);
            watch->ended = true;
        }
        popout_process_ended(app, *state, watch->pid.load());
    };
}

std::optional<std::uint64_t> search_window(const PopoutMpvState& state, std::uint32_t pid)
{
    // Blocks the caller, with a sleep after the last miss too: by default 10 attempts of 300 ms,
    // so about 3 s when no window appears.
    for (int attempt = 1; attempt <= state.timings.window_attempts; ++attempt) {
        if (auto window = find_popout_window(pid)) {
            logger()->info("[MPV-POPOUT] Successfully resolved HWND: {:#x} on attempt {}", *window, attempt);
            return window;
        }
        std::this_thread::sleep_for(state.timings.window_interval);
    }
    logger()->warn("[MPV-POPOUT] Warning: Failed to find HWND for PID {} after retries", pid);
    return std::nullopt;
}

}

std::optional<std::uint64_t> find_popout_window(std::uint32_t pid)
{
    for (const auto& window : mpv_windows::top_level_windows_of(static_cast<pid_t>(pid))) {
        logger()->info("[MPV-POPOUT-ENUM] Found window owned by PID {}: HWND={:#x}, class={}, visible={}", pid,
            window.id, utf8_lossy(window.class_name), window.visible);
        // Visibility is logged but plays no part in the choice, so a window that is not shown yet
        // can match.
        if (window.class_name == "mpv")
            return window.id;
    }
    return std::nullopt;
}

Result<void> position_popout_window(std::uint64_t window, bool on_top)
{
    auto log = logger();
    log->info("[MPV-POPOUT] Calling SetWindowPos with HWND={:#x}, on_top={}", window, on_top);
    if (auto set = mpv_windows::set_window_above(window, on_top); !set) {
        log->error("[MPV-POPOUT] SetWindowPos failed for HWND={:#x}: {}", window, set.error().message);
        return Error::format("SetWindowPos failed: {}", set.error().message);
    }
    log->info("[MPV-POPOUT] SetWindowPos succeeded for HWND={:#x}", window);
    return {};
}

Result<void> check_popout_url(std::string_view url)
{
    if (auto allowed = mpv_core::check_stream_address(url); !allowed)
        return Error::format("Pop-out URL refused: {}", allowed.error().message);
    return {};
}

Result<void> open_popout(shell::AppHandle& app, PopoutMpvState& state, const std::string& url, bool always_on_top,
    const std::string& custom_params)
{
    // Comes before anything is closed, so a refused address leaves the running pop-out playing.
    KEMRA_TRY(check_popout_url(url));
    std::lock_guard serial(state.open_mutex);
    auto log = logger();
    // The filter runs after the defaults are added, so they pass through it together with the
    // user's lines.
    auto params = mpv_core::sanitize_mpv_args(popout_user_params(custom_params, settings::read_setting(app, "popoutHwdecEnabled")));
    // From here on the old pop-out is gone, even if a later step fails. Listeners get
    // popout-closed before popout-opened, also when nothing was running.
    terminate_popout(app, state);

    auto socket = socket_path(app, state);
    remove_socket(socket);
    auto program = locate_mpv(state);
    if (!program)
        return Error { "Sidecar error: mpv not found" };
    std::vector<std::string> argv { *program };
    auto args = popout_arguments(socket, always_on_top, params);
    argv.insert(argv.end(), args.begin(), args.end());
    log->info("[MPV-POPOUT] Spawning popout mpv: {}", redact_text(fmt::format("{}", fmt::join(args, " "))));

    auto watch = std::make_shared<Watch>();
    // A natural end is tracked just for the state the app manages. For another one the pointer
    // stays empty and the watcher returns early.
    std::weak_ptr<PopoutMpvState> weak;
    if (auto managed = app.state<PopoutMpvState>(); managed.get() == &state)
        weak = managed;
    // The socket is this user's alone; mpv ends with the worker thread that started it.
    auto spawned = platform::ChildProcess::spawn({ .argv = std::move(argv),
                                                     .environment = proxy::stream_environment(app),
                                                     .umask = 077,
                                                     .parent_death_signal = SIGTERM },
        watcher(app, weak, watch));
    if (!spawned)
        return Error::format("Failed to spawn popout MPV: {}", spawned.error().message);
    auto child = spawned.release_value();
    auto pid = static_cast<std::uint32_t>(child->pid());
    // If mpv ends before this store, the watcher passes on 0, which matches no record; the ended
    // flag then tells this open about it.
    watch->pid = pid;
    log->info("[MPV-POPOUT] Popout mpv spawned with pid={}", pid);

    std::shared_ptr<PopoutPipe> sender;
    std::optional<std::uint64_t> window;
    // Catches an mpv that quits at once, say over a bad option, before time goes into its socket
    // and window. With the default timings the waits add up to 1.5 s here, 21 x 300 ms = 6.3 s for
    // the socket and 3 s for the window.
    auto early_exit = child->wait_for_exit(state.timings.startup_wait);
    if (!early_exit) {
        auto pipe = open_popout_pipe(socket, static_cast<pid_t>(pid), state.timings.pipe_attempts, state.timings.pipe_interval);
        if (pipe)
            sender = pipe.release_value();
        else
            log->warn("[MPV-POPOUT] Could not open the popout socket: {}", pipe.error().message);
        window = search_window(state, pid);
        if (window && always_on_top)
            (void)position_popout_window(*window, true);
    }

    bool ended = false;
    {
        // The flag is read and the record stored under one lock. With a gap between them, mpv
        // could end unnoticed and leave a record that nothing removes.
        std::lock_guard lock(state.mutex);
        ended = early_exit.has_value() || watch->ended;
        if (!ended)
            state.record = PopoutProcess { window, sender, pid, child, socket };
    }
    if (ended) {
        // A pop-out that died while opening is no pop-out: nothing would ever report it closed.
        sender.reset();
        child->stop_output();
        remove_socket(socket);
        return Error { "Failed to spawn popout MPV: mpv ended during start-up" };
    }
    // Sent without the state's mutex; the local pointer keeps the pipe alive even if the record is
    // taken out meanwhile.
    if (sender) {
        // The proxy travels over the socket, where no other user can read it, and before the stream.
        if (const char* proxy = std::getenv("ALL_PROXY"))
            (void)sender->command("set_property", { "http-proxy", proxy });
        (void)sender->command("loadfile", { url });
    }
    (void)app.emit(POPOUT_OPENED, Json());
    return {};
}

void popout_process_ended(shell::AppHandle& app, PopoutMpvState& state, std::uint32_t pid)
{
    std::optional<PopoutProcess> taken;
    {
        // After a deliberate close the record is already gone when the exit is reported, so this
        // returns without a second popout-closed.
        std::lock_guard lock(state.mutex);
        // Only its own record: a newer pop-out is not this process's to end.
        if (state.record && state.record->pid == pid)
            taken = std::exchange(state.record, std::nullopt);
    }
    if (!taken)
        return;
    (void)app.emit(POPOUT_CLOSED, Json());
    logger()->info("[MPV-POPOUT] Process terminated naturally — emitted popout-closed");
    // The process is dead, so there is nothing to signal. Dropping the sender may join the pipe's
    // threads, which is why it happens outside the lock.
    taken->sender.reset();
    remove_socket(taken->socket);
}

void terminate_popout(shell::AppHandle& app, PopoutMpvState& state)
{
    std::optional<PopoutProcess> taken;
    {
        std::lock_guard lock(state.mutex);
        // Once the record is out, popout_running answers false although mpv may take up to
        // kill_grace, 2 s by default, to die. Holding the lock for that long would stall the other
        // commands.
        taken = std::exchange(state.record, std::nullopt);
    }
    if (taken)
        stop_record(std::move(*taken), state.timings.kill_grace);
    (void)app.emit(POPOUT_CLOSED, Json());
}

PopoutSend send_popout_command(PopoutMpvState& state, std::string_view name, const std::vector<Json>& arguments)
{
    std::shared_ptr<PopoutPipe> sender;
    {
        std::lock_guard lock(state.mutex);
        // Copying the pointer lets the line be queued outside the lock. It is empty both without a
        // record and for a pop-out whose socket never opened, so NotRunning can come back while
        // popout_running is true.
        if (state.record)
            sender = state.record->sender;
    }
    if (!sender)
        return PopoutSend::NotRunning;
    switch (sender->command(name, arguments)) {
    case mpv_windows::WriterChannel::SendResult::Sent:
        return PopoutSend::Sent;
    case mpv_windows::WriterChannel::SendResult::Full:
        return PopoutSend::NotAnswering;
    case mpv_windows::WriterChannel::SendResult::Closed:
        break;
    }
    return PopoutSend::NotRunning;
}

Result<void> set_popout_always_on_top(PopoutMpvState& state, bool on_top)
{
    // NotRunning is let through: a pop-out without a command channel can still have its window
    // stacked below.
    if (send_popout_command(state, "set_property", { "ontop", on_top }) == PopoutSend::NotAnswering)
        return Error { std::string(POPOUT_NOT_ANSWERING) };
    std::optional<std::uint64_t> window;
    std::uint32_t pid = 0;
    {
        std::lock_guard lock(state.mutex);
        if (!state.record)
            return {};
        window = state.record->window;
        pid = state.record->pid;
    }
    if (!window && pid != 0) {
        window = find_popout_window(pid);
        if (!window)
            return {};
        // The search ran unlocked, so the record may now belong to a newer pop-out. The pid is
        // compared again before this window is stored in it.
        std::lock_guard lock(state.mutex);
        if (state.record && state.record->pid == pid)
            state.record->window = window;
    }
    if (!window)
        return {};
    return position_popout_window(*window, on_top);
}

bool popout_running(PopoutMpvState& state)
{
    std::lock_guard lock(state.mutex);
    return state.record.has_value();
}

void stop_popout_at_exit(shell::AppHandle& app)
{
    auto state = app.state<PopoutMpvState>();
    if (!state)
        return;
    // Same steps as terminate_popout, but without the popout-closed event.
    std::optional<PopoutProcess> taken;
    {
        std::lock_guard lock(state->mutex);
        taken = std::exchange(state->record, std::nullopt);
    }
    if (taken)
        stop_record(std::move(*taken), state->timings.kill_grace);
}

}
