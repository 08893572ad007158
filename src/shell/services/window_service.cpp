/*
 * Lets the page query and control windows, and registers the whole set of core services. A window
 * command finds its window by label, then runs a small body on it. query() wraps bodies that
 * answer one value and step() those that answer null on success; bodies with a richer answer build
 * their JSON themselves. Errors from finding the window, reading an argument or the window call
 * itself all reach the page as the command's answer.
 */
#include "shell/services/service_registration.h"
#include "shell/services/core_services.h"
#include "shell/window_control.h"

namespace kemra::shell {

namespace {

// Without a `label` argument the command means the window it came from; with one, a page can act
// on another window. A label that names no window is an error, so callers get a pointer that isn't
// null.
Result<std::shared_ptr<WindowControl>> window_of(CommandContext& ctx)
{
    auto label = KEMRA_TRY(ctx.args().optional<std::string>("label")).value_or(ctx.window_label());
    auto window = ctx.app().window(label);
    if (!window)
        return Error::format("window not found: {}", label);
    return window;
}


// Registers `operation` behind the common prefix: `show` becomes `plugin:window|show`. The body is
// copied into the handler, which outlives this call.
template <typename F>
void add_window_op(Dispatcher& dispatcher, const char* operation, F body)
{
    add_service(dispatcher, std::string("plugin:window|") + operation, RunMode::Sync,
        [body](CommandContext& ctx) -> Result<Json> {
            // The shared pointer is held until the body returns, so the window object outlives
            // even a call that closes or destroys it.
            auto window = KEMRA_TRY(window_of(ctx));
            return body(ctx, *window);
        });
}

// A step that answers nothing on success.
template <typename F>
auto step(F call)
{
    // `call` is captured by value because the returned handler is kept long after step() has
    // returned. The value of a successful call is discarded.
    return [call](CommandContext& ctx, WindowControl& window) -> Result<Json> {
        KEMRA_TRY(call(ctx, window));
        return Json {};
    };
}

// A query that answers one value.
template <typename F>
auto query(F call)
{
    // The call gets no context, so a query can't read arguments. One that needs them, or answers
    // several values, is written out in full.
    return [call](CommandContext&, WindowControl& window) -> Result<Json> { return Json(KEMRA_TRY(call(window))); };
}

}

void register_window_service(Dispatcher& dispatcher)
{
    add_window_op(dispatcher, "is_fullscreen", query([](WindowControl& w) { return w.is_fullscreen(); }));
    add_window_op(dispatcher, "is_maximized", query([](WindowControl& w) { return w.is_maximized(); }));
    add_window_op(dispatcher, "is_minimized", query([](WindowControl& w) { return w.is_minimized(); }));
    add_window_op(dispatcher, "is_visible", query([](WindowControl& w) { return w.is_visible(); }));
    add_window_op(dispatcher, "scale_factor", query([](WindowControl& w) { return w.scale_factor(); }));
    add_window_op(dispatcher, "inner_size", [](CommandContext&, WindowControl& w) -> Result<Json> {
        auto size = KEMRA_TRY(w.inner_size());
        return Json { { "width", size.width }, { "height", size.height } };
    });
    add_window_op(dispatcher, "outer_size", [](CommandContext&, WindowControl& w) -> Result<Json> {
        auto size = KEMRA_TRY(w.outer_size());
        return Json { { "width", size.width }, { "height", size.height } };
    });
    add_window_op(dispatcher, "is_always_on_top", query([](WindowControl& w) { return w.is_always_on_top(); }));
    add_window_op(dispatcher, "current_monitor", [](CommandContext&, WindowControl& w) -> Result<Json> {
        auto size = KEMRA_TRY(w.current_monitor_size());
        // No monitor is answered as null, so the page can tell this from a monitor with a size.
        if (!size)
            return Json {};
        // A monitor without a known position is still reported, with a default position in its
        // place.
        auto position = KEMRA_TRY(w.current_monitor_position()).value_or(WindowPosition {});
        return Json { { "size", { { "width", size->width }, { "height", size->height } } },
            { "position", { { "x", position.x }, { "y", position.y } } } };
    });
    add_window_op(dispatcher, "outer_position", [](CommandContext&, WindowControl& w) -> Result<Json> {
        auto position = KEMRA_TRY(w.outer_position());
        return Json { { "x", position.x }, { "y", position.y } };
    });

    add_window_op(dispatcher, "maximize", step([](CommandContext&, WindowControl& w) { return w.maximize(); }));
    add_window_op(dispatcher, "unmaximize", step([](CommandContext&, WindowControl& w) { return w.unmaximize(); }));
    add_window_op(dispatcher, "toggle_maximize", step([](CommandContext&, WindowControl& w) -> Result<void> {
        // Reads the state first and then makes one of the two calls: a maximized window is
        // unmaximized, any other is maximized. If the state can't be read, neither call is made
        // and the error is answered.
        return KEMRA_TRY(w.is_maximized()) ? w.unmaximize() : w.maximize();
    }));
    add_window_op(dispatcher, "minimize", step([](CommandContext&, WindowControl& w) { return w.minimize(); }));
    add_window_op(dispatcher, "show", step([](CommandContext&, WindowControl& w) { return w.show(); }));
    add_window_op(dispatcher, "hide", step([](CommandContext&, WindowControl& w) { return w.hide(); }));
    add_window_op(dispatcher, "set_focus", step([](CommandContext&, WindowControl& w) { return w.set_focus(); }));
    add_window_op(dispatcher, "close", step([](CommandContext&, WindowControl& w) { return w.close(); }));
    add_window_op(dispatcher, "destroy", step([](CommandContext&, WindowControl& w) { return w.destroy(); }));
    add_window_op(dispatcher, "start_dragging",
        step([](CommandContext&, WindowControl& w) { return w.start_dragging(); }));
    add_window_op(dispatcher, "set_fullscreen", step([](CommandContext& ctx, WindowControl& w) -> Result<void> {
        // A missing `value` is an error, not false, so the window is left as it is.
        return w.set_fullscreen(KEMRA_TRY(ctx.args().required<bool>("value")));
    }));
    add_window_op(dispatcher, "set_size", step([](CommandContext& ctx, WindowControl& w) -> Result<void> {
        // Both sides are read before the window is touched, so a request with only a width changes
        // nothing.
        auto width = KEMRA_TRY(ctx.args().required<std::uint32_t>("width"));
        auto height = KEMRA_TRY(ctx.args().required<std::uint32_t>("height"));
        return w.set_size({ width, height });
    }));
    add_window_op(dispatcher, "set_always_on_top", step([](CommandContext& ctx, WindowControl& w) -> Result<void> {
        return w.set_always_on_top(KEMRA_TRY(ctx.args().required<bool>("value")));
    }));
    add_window_op(dispatcher, "set_min_size", step([](CommandContext& ctx, WindowControl& w) -> Result<void> {
        auto width = KEMRA_TRY(ctx.args().required<std::uint32_t>("width"));
        auto height = KEMRA_TRY(ctx.args().required<std::uint32_t>("height"));
        return w.set_min_size({ width, height });
    }));
    add_window_op(dispatcher, "set_position", step([](CommandContext& ctx, WindowControl& w) -> Result<void> {
        // Signed, unlike the sizes, because a window may lie to the left of the origin or above
        // it.
        auto x = KEMRA_TRY(ctx.args().required<std::int32_t>("x"));
        auto y = KEMRA_TRY(ctx.args().required<std::int32_t>("y"));
        return w.set_position({ x, y });
    }));
    add_window_op(dispatcher, "set_title", step([](CommandContext& ctx, WindowControl& w) -> Result<void> {
        return w.set_title(KEMRA_TRY(ctx.args().required<std::string>("title")));
    }));
}

// Call this once for a dispatcher: a second call would register the same names again, and
// add_service() aborts on a clash. The order of the groups doesn't matter, as each has a prefix of
// its own.
void register_core_services(Dispatcher& dispatcher)
{
    register_event_service(dispatcher);
    register_store_service(dispatcher);
    register_log_service(dispatcher);
    register_app_service(dispatcher);
    register_path_service(dispatcher);
    register_window_service(dispatcher);
}

}
