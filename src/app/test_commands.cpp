/*
 * Adds commands through which a test can exercise the command path itself and look at pictures and
 * pages outside the main page. Apart from one synchronous echo they run as tasks, and those that
 * need a surface's rectangle go to the main thread for it and wait. A missing required argument
 * comes back as the command's error, while a missing player, surface or view is an ordinary
 * answer: null, an empty list or false.
 */
#include "app/test_commands.h"

#include "mpv_canvas/canvas_multiview_state.h"
#include "shell/capability.h"
#include "shell/child_web_view.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/video_surface.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/main_thread.h"

#include <thread>

namespace kemra::app {

using shell::CommandContext;
using shell::RunMode;

void register_test_commands(shell::Dispatcher& dispatcher)
{
    (void)dispatcher.add("e2e_echo_sync", RunMode::Sync, [](CommandContext& ctx) -> Result<Json> {
        return KEMRA_TRY(ctx.args().required<Json>("value"));
    });
    (void)dispatcher.add("e2e_echo_task", RunMode::Task, [](CommandContext& ctx) -> Result<Json> {
        auto value = KEMRA_TRY(ctx.args().required<Json>("value"));
        // A list wins over a string, and both over the echo: items 2 gives the channels 0 and 1
        // whatever "repeat" says, repeat 3 alone gives "xxx", and with neither the value comes
        // back. The value is required in all three cases.
        auto size = KEMRA_TRY(ctx.args().optional<std::size_t>("repeat")).value_or(0);
        auto items = KEMRA_TRY(ctx.args().optional<std::size_t>("items")).value_or(0);
        if (items > 0) {
            Json list = Json::array();
            for (std::size_t i = 0; i < items; ++i) {
                list.push_back({ { "id", i }, { "name", fmt::format("Channel {}", i) }, { "group", "News" },
                    { "url", fmt::format("http://provider.example/live/{}.m3u8", i) } });
            }
            return list;
        }
        if (size == 0)
            return value;
        return std::string(size, 'x');
    });
    // The in-process player's picture as laid out in the window (physical pixels).
    (void)dispatcher.add("e2e_video_rectangle", RunMode::Task, [](CommandContext& ctx) -> Result<Json> {
        auto state = ctx.app().state<mpv_core::MpvCoreState>();
        auto surface = state ? state->video_surface() : nullptr;
        if (!surface)
            return Json {};
        // The task waits here for the main thread's answer, so the main thread must be free to run
        // it.
        auto shown = ctx.app().main_thread().run_sync([surface] { return surface->shown_rectangle(); });
        if (!shown)
            return Json {};
        return Json { { "fill", shown->fill }, { "x", shown->x }, { "y", shown->y }, { "width", shown->width },
            { "height", shown->height } };
    });
    // Each multiview viewer: where its picture is laid out (physical pixels),
    // the frames it has drawn and what its player plays.
    (void)dispatcher.add("e2e_multiview_slots", RunMode::Task, [](CommandContext& ctx) -> Result<Json> {
        Json out = Json::array();
        auto state = ctx.app().state<mpv_canvas::CanvasMultiviewState>();
        if (!state)
            return out;
        // Every slot makes its own trip to the main thread, so the rectangles of one answer need
        // not come from the same moment.
        for (const auto& slot : state->all()) {
            auto surface = slot->surface;
            auto shown = ctx.app().main_thread().run_sync([surface] { return surface->shown_rectangle(); });
            // Stays null when the surface has no rectangle; the slot is still listed.
            Json rectangle;
            if (shown)
                rectangle = { { "x", shown->x }, { "y", shown->y }, { "width", shown->width }, { "height", shown->height } };
            // A position or path that cannot be read is sent as null below and does not fail the
            // command.
            auto position = slot->player->read_double("time-pos");
            auto path = slot->player->read_text("path");
            out.push_back({ { "slotId", slot->id }, { "rectangle", rectangle }, { "frames", surface->frames_rendered() },
                { "timePos", position ? Json(*position) : Json() }, { "path", path ? Json(path.value()) : Json() } });
        }
        return out;
    });
    // Runs a script in the embedded Jellyfin page; answers whether the view exists.
    (void)dispatcher.add("e2e_jellyfin_embed_eval", RunMode::Task, [](CommandContext& ctx) -> Result<Json> {
        auto script = KEMRA_TRY(ctx.args().required<std::string>("script"));
        auto view = ctx.app().web_view(shell::JELLYFIN_EMBED_LABEL);
        if (!view)
            return Json(false);
        // A failed evaluation becomes the command's error; the answer carries nothing of the
        // script's own result.
        KEMRA_TRY(view->evaluate(script));
        return Json(true);
    });
    (void)dispatcher.add("e2e_emit_from_worker", RunMode::Task, [](CommandContext& ctx) -> Result<Json> {
        auto event = KEMRA_TRY(ctx.args().required<std::string>("event"));
        auto payload = KEMRA_TRY(ctx.args().optional<Json>("payload")).value_or(Json {});
        // Taken on the thread that emits and sent along, so the receiver can check where the event
        // came from.
        bool main = ctx.app().main_thread().is_current();
        KEMRA_TRY(ctx.app().emit(event, Json { { "payload", payload }, { "fromMainThread", main } }));
        return Json {};
    });
}

}
