#include "mpv_core/in_process_player.h"

#include "audio_capture/audio_capture.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "mpv_core/arg_filter.h"
#include "mpv_core/log_lines.h"
#include "mpv_core/logger.h"
#include "mpv_core/main_thread_call.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/player_events.h"
#include "mpv_core/player_tasks.h"
#include "mpv_core/sidecar_link.h"
#include "mpv_core/stop_signal.h"
#include "mpv_core/video_surface.h"
#include "shell/app_handle.h"
#include "shell/gtk/main_window.h"

#include <glib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

namespace kemra::mpv_core {

namespace {

using namespace std::chrono_literals;

// How long a player operation waits for the main thread before going on
// without it (a main loop that has stopped must not hang a command).
constexpr auto MAIN_THREAD_LIMIT = 5s;

void emit_ready(shell::AppHandle& app, bool ready)
{
    (void)app.emit(events::READY, ready);
}

std::shared_ptr<shell::ShellWindow> main_shell_window(shell::AppHandle& app)
{
    return std::dynamic_pointer_cast<shell::ShellWindow>(app.main_window());
}

// The GL area in the main window, when there is a main window with GL.
std::shared_ptr<VideoSurface> make_video_surface(shell::AppHandle& app)
{
    auto window = main_shell_window(app);
    if (!window)
        return nullptr;
    auto created = call_on_main<Result<std::shared_ptr<VideoSurface>>>(
        app.main_thread(), [window] { return VideoSurface::create(*window); }, MAIN_THREAD_LIMIT,
        [](Result<std::shared_ptr<VideoSurface>>&& late) {
            if (late)
                late.value()->destroy();
        });
    if (!created) {
        logger()->warn("[MPV] the main thread did not answer; playing without the video area");
        return nullptr;
    }
    if (!*created) {
        logger()->warn("[MPV] {}; the player opens its own window", created->error().message);
        return nullptr;
    }
    return created->release_value();
}

void destroy_video_surface(shell::AppHandle& app, std::shared_ptr<VideoSurface> surface)
{
    if (!surface)
        return;
    auto done = call_on_main<bool>(app.main_thread(), [surface] {
        surface->destroy();
        return true;
    }, MAIN_THREAD_LIMIT, {});
    if (!done)
        logger()->warn("[MPV] the main thread did not answer; the video area stays until it does");
}

Result<void> attach_video_surface(
    shell::AppHandle& app, std::shared_ptr<VideoSurface> surface, std::shared_ptr<MpvHandle> player)
{
    auto attached = call_on_main<Result<void>>(app.main_thread(),
        [surface, player] { return surface->attach(player); }, MAIN_THREAD_LIMIT, {});
    if (!attached)
        return Error { "the main thread did not answer" };
    return *attached;
}

void quit_locked(shell::AppHandle& app, MpvCoreState& state)
{
    auto running = state.take();
    emit_ready(app, false);
    if (running.player) {
        (void)running.player->command({ "quit" });
        running.player->wakeup();
    }
    running.tasks.reset();
    // The render context goes before the core: the surface holds a share of
    // the player until then, and ours is released only afterwards.
    destroy_video_surface(app, std::move(running.surface));
}

Result<std::shared_ptr<MpvHandle>> create_player(const std::vector<std::string>& options, bool has_video_surface)
{
    auto player = KEMRA_TRY(MpvHandle::create());
    for (const auto& option : libmpv_options(options, has_video_surface))
        (void)player->set_text(option.name, option.value);
    KEMRA_TRY(player->initialize());
    return player;
}

// The output the options name last, or empty for libmpv's own choice.
std::string own_window_output(const std::vector<std::string>& options)
{
    std::string output;
    for (const auto& text : options) {
        auto entry = parse_option_entry(text);
        if (entry && entry->name == "vo")
            output = std::move(entry->value);
    }
    return output;
}

bool is_valid_utf8(const char* text)
{
    return g_utf8_validate(text, -1, nullptr);
}

}

std::vector<PlayerOption> libmpv_options(const std::vector<std::string>& options, bool has_video_surface)
{
    std::vector<PlayerOption> out {
        { "audio-client-name", "kemra" },
        { "terminal", "no" },
        { "keep-open", "yes" },
        { "idle", "yes" },
        { "input-default-bindings", "no" },
        { "input-media-keys", "no" },
        { "input-cursor", "no" },
        { "osc", "no" },
        { "osd-level", "0" },
        { "volume-max", "600" },
        { "background-color", "#000000" },
    };
    if (const char* proxy = std::getenv("ALL_PROXY"); proxy && is_valid_utf8(proxy))
        out.push_back({ "http-proxy", proxy });
    out.push_back({ "hwdec", "auto" });

    // The video goes through libmpv's render API into the main window's GL
    // area, whose render context exists only once the player is initialised
    // (so no window may be forced up before). Without an area the player
    // opens a window of its own.
    std::vector<PlayerOption> fixed;
    if (has_video_surface) {
        fixed.push_back({ "force-window", "no" });
        fixed.push_back({ "vo", "libmpv" });
    } else {
        fixed.push_back({ "force-window", "immediate" });
    }
    fixed.push_back({ "title", std::string(PLAYER_TITLE) });
    out.insert(out.end(), fixed.begin(), fixed.end());

    auto log = logger();
    for (const auto& text : options) {
        auto entry = parse_option_entry(text);
        if (!entry)
            continue;
        if (is_refused_setting(entry->name, entry->value)) {
            log->warn("{}", refused_option_text(entry->name));
            continue;
        }
        out.push_back({ std::move(entry->name), std::move(entry->value) });
    }
    out.insert(out.end(), fixed.begin(), fixed.end());
    return out;
}

Result<void> init_libmpv(shell::AppHandle& app, const std::vector<std::string>& options)
{
    auto state = app.state<MpvCoreState>();
    if (!state)
        return Error { "mpv init: the player state is not managed" };
    std::lock_guard lifecycle(state->lifecycle());
    quit_locked(app, *state);
    if (sidecar::running(app))
        sidecar::kill(app);

    // The picture's GL area is made for the first video (prepare_video_surface):
    // once a top-level window holds a GL area, GTK paints all of it through GL
    // from then on, which costs every frame of the page where GL runs in
    // software.
    bool video_area = main_shell_window(app) != nullptr;
    auto created = create_player(options, video_area);
    if (!created)
        return Error::format("mpv init: {}", created.error().message);
    auto player = created.release_value();

    // A new player logs at "warn"; asked for here, before its event task runs,
    // so a verbose level set right after the start is never overwritten.
    player->request_log_messages("warn");
    auto stop = std::make_shared<StopSignal>();
    auto tasks = std::make_unique<PlayerTasks>(app, player, stop, state->log_lines());
    std::optional<std::string> fallback;
    if (video_area)
        fallback = own_window_output(options);
    state->install({ player, stop, std::move(tasks), nullptr, std::move(fallback) });
    // The player plays from this process: its spectrum is ours.
    audio_capture::start_audio_capture(app, static_cast<std::uint32_t>(::getpid()));
    emit_ready(app, true);
    logger()->info("libmpv initialized successfully");
    return {};
}

Result<void> prepare_video_surface(shell::AppHandle& app)
{
    auto state = app.state<MpvCoreState>();
    if (!state)
        return {};
    std::lock_guard lifecycle(state->lifecycle());
    auto player = state->player();
    auto fallback = state->own_window_output();
    if (!player || !fallback)
        return {};
    auto surface = make_video_surface(app);
    if (!surface) {
        (void)player->set_text("vo", *fallback);
        (void)player->set_text("force-window", "immediate");
        state->set_video_surface(nullptr);
        return {};
    }
    if (auto attached = attach_video_surface(app, surface, player); !attached) {
        destroy_video_surface(app, std::move(surface));
        return Error::format("mpv init: {}", attached.error().message);
    }
    // In the state first, so a placement asked for meanwhile reaches it too;
    // the one placed here is read on the main thread, as the latest.
    state->set_video_surface(surface);
    (void)call_on_main<bool>(app.main_thread(), [surface, state] {
        surface->place(state->placement());
        return true;
    }, MAIN_THREAD_LIMIT, {});
    return {};
}

void quit_libmpv(shell::AppHandle& app)
{
    auto state = app.state<MpvCoreState>();
    if (!state) {
        emit_ready(app, false);
        return;
    }
    std::lock_guard lifecycle(state->lifecycle());
    quit_locked(app, *state);
    audio_capture::stop_audio_capture(app);
}

std::shared_ptr<MpvHandle> current_player(shell::AppHandle& app)
{
    auto state = app.state<MpvCoreState>();
    return state ? state->player() : nullptr;
}

Json libmpv_get_property(shell::AppHandle& app, std::string_view name)
{
    auto player = current_player(app);
    if (!player || name.find('\0') != std::string_view::npos)
        return nullptr;
    if (auto text = player->read_text(name)) {
        if (auto parsed = parse_json(text.value()))
            return parsed.release_value();
        return text.release_value();
    }
    if (auto flag = player->read_flag(name))
        return *flag;
    if (auto number = player->read_double(name))
        return std::isfinite(*number) ? Json(*number) : Json(nullptr);
    if (auto number = player->read_int64(name))
        return *number;
    return nullptr;
}

Json libmpv_get_track_list(shell::AppHandle& app)
{
    auto tracks = libmpv_get_property(app, "track-list");
    return tracks.is_null() ? Json::array() : tracks;
}

Result<void> libmpv_set_property(shell::AppHandle& app, std::string_view name, const Json& value)
{
    auto player = current_player(app);
    if (!player)
        return {};
    if (auto set = player->set_json(name, value); !set)
        return Error::format("set_property {} error: {}", name, set.error().message);
    return {};
}

Result<void> libmpv_set_pause(shell::AppHandle& app)
{
    auto player = current_player(app);
    if (!player)
        return {};
    if (auto set = player->set_flag("pause", false); !set)
        return Error::format("set pause error: {}", set.error().message);
    return {};
}

Result<void> libmpv_fit_window(
    shell::AppHandle& app, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height)
{
    auto window = app.main_window();
    if (!window)
        return Error { "Main window not found" };
    KEMRA_TRY(window->native_handle());
    VideoPlacement placement;
    if (width != 0 || height != 0)
        placement = { false, x, y, width, height };
    auto state = app.state<MpvCoreState>();
    if (!state)
        return {};
    state->set_placement(placement);
    auto surface = state->video_surface();
    if (!surface)
        return {};
    (void)call_on_main<bool>(app.main_thread(), [surface, placement] {
        surface->place(placement);
        return true;
    }, MAIN_THREAD_LIMIT, {});
    return {};
}

}
