/*
 * Holds the commands with which the page drives the embedded Jellyfin view: opening, placing,
 * showing and closing it, sending it navigation, reporting playback and managing its log. Each
 * handler reads its arguments, fetches the shared JellyfinEmbedState if it needs it, and looks the
 * view up anew, since it may have been closed between calls. Commands reach into the embedded page
 * by evaluating small scripts; the way back is the title callback set up on opening. The debug
 * flag in the state is shared by opening, log appending and the debug switch.
 */
#include "jellyfin_web/commands.h"

#include "core/log.h"
#include "core/redact.h"
#include "jellyfin_web/jellyfin_embed_state.h"
#include "jellyfin_web/jellyfin_log.h"
#include "jellyfin_web/session_reporter.h"
#include "jellyfin_web/shell_access.h"
#include "jellyfin_web/text_helpers.h"
#include "jellyfin_web/title_bridge.h"
#include "jellyfin_web/web_url.h"
#include "platform/opener.h"
#include "shell/app_handle.h"
#include "shell/capability.h"
#include "shell/child_web_view.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

namespace kemra::jellyfin_web {

namespace {

using shell::CommandContext;

constexpr const char* STATE_FIELD = "state";
constexpr const char* MPV_STATUS_EVENT = "mpv-status";
constexpr const char* NAV_BLUR_EVENT = "jellyfin:nav-blur";
constexpr const char* NAV_FOCUS_CHILD_EVENT = "jellyfin:nav-focus-child";

// Error texts the page sees.
struct Labels {
    static constexpr const char* NO_MAIN_WINDOW_OPEN = "main window not found";
    static constexpr const char* NO_MAIN_WINDOW = "Main window not found";
    static constexpr const char* NOT_WEB = "Jellyfin URL must use http:// or https://";
    static constexpr const char* EMBED_NOT_OPEN = "Jellyfin embed not open";
    static constexpr const char* WINDOW_NOT_OPEN = "Jellyfin window is not open";
    static constexpr const char* NO_WEB_VIEWS = "child web views are not available";
};

// The view is taken off the app's list only if closing worked, so a failed close leaves it
// registered. With no view open this does nothing.
void close_embed(shell::AppHandle& app)
{
    if (auto view = embed_view(app); view && view->close())
        app.remove_web_view(shell::JELLYFIN_EMBED_LABEL);
}

void log_line(shell::AppHandle& app, JellyfinEmbedState& state, std::string_view level, std::string_view message)
{
    jellyfin_log(state, app.paths().logs, level, message);
}

// A borrowed pointer, null when the app has no InjectedScript; the caller must not delete it.
InjectedScript* injected_script(shell::AppHandle& app)
{
    auto script = app.state<InjectedScript>();
    return script.get();
}

// All arguments are read before anything changes, so a malformed call leaves an open embed alone.
// The window and URL checks come after the old embed has been closed, so a failure there ends with
// no embed open.
Result<Json> jellyfin_embed_open(CommandContext& ctx)
{
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    auto x = KEMRA_TRY(ctx.args().required<double>("x"));
    auto y = KEMRA_TRY(ctx.args().required<double>("y"));
    auto width = KEMRA_TRY(ctx.args().required<double>("width"));
    auto height = KEMRA_TRY(ctx.args().required<double>("height"));
    auto debug_logging = KEMRA_TRY(ctx.args().required<bool>("debugLogging"));
    auto state = KEMRA_TRY(ctx.state<JellyfinEmbedState>(STATE_FIELD));
    auto& app = ctx.app();

    close_embed(app);
    // Relaxed order is enough because the flag stands alone and no other data is published through
    // it.
    state->debug_logging.store(debug_logging, std::memory_order_relaxed);
    // The exchange sets the flag and returns its old value in one step, so the listener is added
    // once however often the embed is opened. The listener keeps the state alive but holds the app
    // by reference.
    if (!state->status_listener_registered.exchange(true)) {
        app.events().listen_native(MPV_STATUS_EVENT, [&app, state](const Json& payload) {
            on_jellyfin_mpv_status(app, *state, payload);
        });
    }

    if (!app.main_window())
        return Error { Labels::NO_MAIN_WINDOW_OPEN };
    auto parsed = KEMRA_TRY(parse_web_url(url));
    // Other schemes that parse, such as file, are refused before a view is built.
    if (parsed.scheme != "http" && parsed.scheme != "https")
        return Error { Labels::NOT_WEB };
    log_line(app, *state, "INFO",
        fmt::format("Opening embedded webview: url={}, bounds=({}, {}, {}, {}), debug_logging={}", redact_url(url),
            shortest_number(x), shortest_number(y), shortest_number(width), shortest_number(height), debug_logging));

    auto host = app.state<shell::ChildWebViewHost>();
    if (!host)
        return Error { Labels::NO_WEB_VIEWS };
    auto* script = injected_script(app);
    shell::ChildWebViewSetup setup;
    setup.label = shell::JELLYFIN_EMBED_LABEL;
    // The parsed address is loaded, not the raw argument, so the view gets what the scheme check
    // looked at. The log line above uses the redacted form instead.
    setup.url = parsed.href();
    setup.init_script = embed_init_script(debug_logging, shell::APP_VERSION, machine_name(), script ? script->text() : "");
    // The embedded page's title changes arrive here and are passed on with the view they came
    // from.
    setup.on_title = [&app, state](shell::ChildWebView& view, const std::string& title) {
        on_jellyfin_title_changed(app, *state, view, title);
    };
    setup.rect = { x, y, width, height };
    auto view = KEMRA_TRY(host->build(std::move(setup)));
    // Registered before the next step that can fail, so that close_embed can still find the view
    // if that step returns an error.
    app.add_web_view(view);
    // The page sets the bounds itself through jellyfin_embed_resize.
    KEMRA_TRY(view->set_auto_resize(false));
    logger()->info("[Jellyfin] Embed opened at {}x{} @ ({}, {})", shortest_number(width), shortest_number(height),
        shortest_number(x), shortest_number(y));
    return Json(nullptr);
}

// Position and size are two separate steps: if the second fails, the view has already moved.
// Unlike the visibility command, this one answers an error when no embed is open.
Result<Json> jellyfin_embed_resize(CommandContext& ctx)
{
    auto x = KEMRA_TRY(ctx.args().required<double>("x"));
    auto y = KEMRA_TRY(ctx.args().required<double>("y"));
    auto width = KEMRA_TRY(ctx.args().required<double>("width"));
    auto height = KEMRA_TRY(ctx.args().required<double>("height"));
    auto view = embed_view(ctx.app());
    if (!view)
        return Error { Labels::EMBED_NOT_OPEN };
    KEMRA_TRY(view->set_position(x, y));
    KEMRA_TRY(view->set_size(width, height));
    return Json(nullptr);
}

Result<Json> jellyfin_embed_set_visible(CommandContext& ctx)
{
    auto visible = KEMRA_TRY(ctx.args().required<bool>("visible"));
    auto view = embed_view(ctx.app());
    // Hiding or showing an embed that is not open counts as done.
    if (!view)
        return Json(nullptr);
    if (visible) {
        KEMRA_TRY(view->show());
        return Json(nullptr);
    }
    KEMRA_TRY(view->hide());
    // The hidden view may have had the keyboard, so focus goes back to the main window.
    if (ctx.app().main_window())
        focus_main_window(ctx.app());
    return Json(nullptr);
}

Result<Json> jellyfin_embed_close(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<JellyfinEmbedState>(STATE_FIELD));
    close_embed(ctx.app());
    log_line(ctx.app(), *state, "INFO", "Embedded webview closed");
    return Json(nullptr);
}

Result<Json> jellyfin_embed_is_open(CommandContext& ctx)
{
    return Json(embed_view(ctx.app()) != nullptr);
}

// Answers false when no embed is open. True means that the script was handed to the view, not that
// the page acted on it.
Result<Json> jellyfin_embed_nav(CommandContext& ctx)
{
    auto action = KEMRA_TRY(ctx.args().required<std::string>("action"));
    auto view = embed_view(ctx.app());
    if (!view)
        return Json(false);
    // The action becomes a quoted and escaped JSON string, so quotes in it cannot end the script's
    // argument early: a"b is sent as "a\"b". Non-ASCII characters are written as escapes, and
    // invalid UTF-8 is replaced where dump would otherwise throw.
    auto literal = Json(action).dump(-1, ' ', true, Json::error_handler_t::replace);
    (void)view->evaluate(fmt::format("window.__kemraJfNav && window.__kemraJfNav({});", literal));
    return Json(true);
}

Result<Json> jellyfin_embed_reenable(CommandContext& ctx)
{
    // The script tests for the function before calling it, so a page that has not defined it is
    // left undisturbed. A missing view is not an error either.
    if (auto view = embed_view(ctx.app()))
        (void)view->evaluate("window.__kemraJfReenable && window.__kemraJfReenable()");
    return Json(nullptr);
}

Result<Json> jellyfin_embed_open_devtools(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<JellyfinEmbedState>(STATE_FIELD));
    auto view = embed_view(ctx.app());
    if (!view)
        return Error { Labels::WINDOW_NOT_OPEN };
    KEMRA_TRY(view->open_inspector());
    log_line(ctx.app(), *state, "INFO", "DevTools opened via command");
    return Json(nullptr);
}

// Handles the two directions of focus between main page and embed. An unknown kind is accepted and
// does nothing.
Result<Json> jellyfin_embed_focus_signal(CommandContext& ctx)
{
    auto kind = KEMRA_TRY(ctx.args().required<std::string>("kind"));
    auto direction = KEMRA_TRY(ctx.args().optional<std::string>("direction"));
    auto& app = ctx.app();
    if (!app.main_window())
        return Error { Labels::NO_MAIN_WINDOW };
    // Focus moves to the main window before the event goes out, so the window already has it when
    // the page reacts. A missing direction is sent as an empty string. The "focus" case only tells
    // the page and moves no focus here.
    if (kind == "blur") {
        focus_main_window(app);
        (void)app.emit(NAV_BLUR_EVENT, Json(direction.value_or("")));
    } else if (kind == "focus") {
        (void)app.emit(NAV_FOCUS_CHILD_EVENT, Json(nullptr));
    }
    return Json(nullptr);
}

Result<Json> jellyfin_confirm_playback(CommandContext& ctx)
{
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    auto state = KEMRA_TRY(ctx.state<JellyfinEmbedState>(STATE_FIELD));
    confirm_playback(ctx.app(), *state, url);
    return Json(nullptr);
}

// Position and target item may both be absent and are passed on as empty optionals, so
// notify_playback_ended can tell a missing position from position 0.
Result<Json> jellyfin_embed_notify_playback_ended(CommandContext& ctx)
{
    auto ticks = KEMRA_TRY(ctx.args().optional<std::uint64_t>("positionTicks"));
    auto target = KEMRA_TRY(ctx.args().optional<std::string>("targetItemId"));
    auto state = KEMRA_TRY(ctx.state<JellyfinEmbedState>(STATE_FIELD));
    notify_playback_ended(ctx.app(), *state, ticks, target);
    return Json(nullptr);
}

Result<Json> jellyfin_machine_name(CommandContext&)
{
    return Json(machine_name());
}

Result<Json> jellyfin_append_logs(CommandContext& ctx)
{
    auto lines = KEMRA_TRY(ctx.args().required<std::vector<std::string>>("lines"));
    auto state = KEMRA_TRY(ctx.state<JellyfinEmbedState>(STATE_FIELD));
    // With debug logging off the lines are dropped and the call still succeeds, so the page need
    // not know the setting. The arguments are read first, so a malformed call fails either way.
    if (!state->debug_logging.load(std::memory_order_relaxed))
        return Json(nullptr);
    rotate_jellyfin_log(*state, ctx.app().paths().logs, page_log_batch(lines));
    return Json(nullptr);
}

// Changes the flag on this side and then in the open page, if there is one. With no embed open
// just the flag changes, and the next opening overwrites it with its own debugLogging argument.
Result<Json> jellyfin_set_debug_logging(CommandContext& ctx)
{
    auto enabled = KEMRA_TRY(ctx.args().required<bool>("enabled"));
    auto state = KEMRA_TRY(ctx.state<JellyfinEmbedState>(STATE_FIELD));
    state->debug_logging.store(enabled, std::memory_order_relaxed);
    log_line(ctx.app(), *state, "INFO", fmt::format("Debug logging changed: {}", enabled));
    // The bool is formatted as true or false, which is also how JavaScript writes it.
    if (auto view = embed_view(ctx.app()))
        (void)view->evaluate(fmt::format("window.__kemraSetDebugLogging && window.__kemraSetDebugLogging({});", enabled));
    return Json(nullptr);
}

// Refuses an empty folder, because joining the log file's name to it would give a path in the
// working directory.
Result<std::filesystem::path> log_folder(shell::AppHandle& app)
{
    const auto& folder = app.paths().logs;
    if (folder.empty())
        return Error { "the log folder is not known" };
    return folder;
}

Result<Json> jellyfin_clear_log_file(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<JellyfinEmbedState>(STATE_FIELD));
    auto folder = KEMRA_TRY(log_folder(ctx.app()));
    auto file = folder / JELLYFIN_LOG_FILE;
    std::error_code error;
    // The file is emptied in place rather than deleted. If there is none, there is nothing to
    // clear and the command goes on.
    if (std::filesystem::exists(file, error)) {
        std::filesystem::resize_file(file, 0, error);
        if (error)
            return Error { error.message() };
    }
    log_line(ctx.app(), *state, "INFO", "Log file cleared by user");
    return Json(nullptr);
}

// Looks at the target first, so that a path the system cannot examine is answered with the
// system's own message before the opener is asked.
Result<Json> open_with_opener(shell::AppHandle& app, const std::filesystem::path& target)
{
    std::error_code error;
    (void)std::filesystem::status(target, error);
    if (error)
        return Error { error.message() };
    auto opener = app.state<platform::Opener>();
    if (!opener)
        return Error { "no opener for files" };
    KEMRA_TRY(opener->open(target.string()));
    return Json(nullptr);
}

Result<Json> jellyfin_open_log_dir(CommandContext& ctx)
{
    auto folder = KEMRA_TRY(log_folder(ctx.app()));
    std::error_code error;
    // The error is not checked here: open_with_opener examines the folder next and reports what is
    // wrong with it.
    std::filesystem::create_directories(folder, error);
    return open_with_opener(ctx.app(), folder);
}

Result<Json> jellyfin_open_log_file(CommandContext& ctx)
{
    auto folder = KEMRA_TRY(log_folder(ctx.app()));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto file = folder / JELLYFIN_LOG_FILE;
    // Creates an empty file so that there is something to open. Append mode leaves the content
    // alone if the file has appeared since the check.
    if (!std::filesystem::exists(file, error))
        std::ofstream(file, std::ios::app).close();
    return open_with_opener(ctx.app(), file);
}

}

// Reads the asset on the first call and keeps it, even when several threads ask at once. A missing
// reader or asset gives an empty text, which is kept as well and not tried again. The reference is
// valid as long as this object lives.
const std::string& InjectedScript::text()
{
    std::call_once(m_once, [this] { m_text = m_reader ? m_reader(INJECTED_SCRIPT_ASSET).value_or("") : ""; });
    return m_text;
}

// The globals come before the script so that it can read them as soon as it runs. Version and
// device stand inside quoted strings and are escaped for that; the script is code and goes in
// unchanged.
std::string embed_init_script(bool debug_logging, std::string_view version, std::string_view device, std::string_view script)
{
    return fmt::format("window.__KEMRA_DEBUG_LOGGING__ = {};\nwindow.__KEMRA_APP_VERSION__ = \"{}\";\n"
                       "window.__KEMRA_DEVICE_NAME__ = \"{}\";\n{}",
        debug_logging, json_escape(version), json_escape(device), script);
}

// Pairs the names the page calls with their handlers. A new handler above needs a row here, and
// renaming one means changing the page's calls too.
std::vector<shell::CommandBinding> commands()
{
    return {
        { "jellyfin_append_logs", jellyfin_append_logs },
        { "jellyfin_clear_log_file", jellyfin_clear_log_file },
        { "jellyfin_confirm_playback", jellyfin_confirm_playback },
        { "jellyfin_embed_close", jellyfin_embed_close },
        { "jellyfin_embed_focus_signal", jellyfin_embed_focus_signal },
        { "jellyfin_embed_is_open", jellyfin_embed_is_open },
        { "jellyfin_embed_nav", jellyfin_embed_nav },
        { "jellyfin_embed_notify_playback_ended", jellyfin_embed_notify_playback_ended },
        { "jellyfin_embed_open", jellyfin_embed_open },
        { "jellyfin_embed_open_devtools", jellyfin_embed_open_devtools },
        { "jellyfin_embed_reenable", jellyfin_embed_reenable },
        { "jellyfin_embed_resize", jellyfin_embed_resize },
        { "jellyfin_embed_set_visible", jellyfin_embed_set_visible },
        { "jellyfin_machine_name", jellyfin_machine_name },
        { "jellyfin_open_log_dir", jellyfin_open_log_dir },
        { "jellyfin_open_log_file", jellyfin_open_log_file },
        { "jellyfin_set_debug_logging", jellyfin_set_debug_logging },
    };
}

}
