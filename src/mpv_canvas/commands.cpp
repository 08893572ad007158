#include "mpv_canvas/commands.h"

#include "core/log.h"
#include "core/redact.h"
#include "mpv_canvas/canvas_multiview_state.h"
#include "mpv_canvas/canvas_player.h"
#include "mpv_core/main_thread_call.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/video_surface.h"
#include "shell/app_handle.h"
#include "shell/gtk/main_window.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace kemra::mpv_canvas {

namespace {

using namespace std::chrono_literals;
using mpv_core::call_on_main;
using mpv_core::VideoPlacement;
using mpv_core::VideoSurface;
using shell::CommandContext;
using SurfaceResult = Result<std::shared_ptr<VideoSurface>>;

// How long a command waits for the main thread before going on without it.
constexpr auto MAIN_THREAD_LIMIT = 5s;

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::mpv_canvas");
}

// The player goes quiet first; its render context is freed on the main
// thread with the GL context current, and only then is the player released
// (the surface holds a share of it until its context is gone).
void stop_slot(shell::AppHandle& app, const std::shared_ptr<CanvasSlot>& slot)
{
    if (!slot)
        return;
    (void)slot->player->command({ "stop" });
    auto surface = slot->surface;
    auto done = call_on_main<bool>(app.main_thread(), [surface] {
        surface->destroy();
        return true;
    }, MAIN_THREAD_LIMIT, {});
    if (!done)
        logger()->warn("[CanvasMultiview] the main thread did not answer; slot {}'s area stays until it does", slot->id);
}

// Puts the area where the slot was last asked to be.
void place_slot(shell::AppHandle& app, const std::shared_ptr<CanvasSlot>& slot)
{
    (void)call_on_main<bool>(app.main_thread(), [slot] {
        slot->surface->place(slot->placement());
        return true;
    }, MAIN_THREAD_LIMIT, {});
}

// A GL area above the main picture drawing the player, at the placement.
SurfaceResult make_surface(shell::AppHandle& app, std::uint8_t slot_id,
    std::shared_ptr<mpv_core::MpvHandle> player, const VideoPlacement& placement)
{
    auto window = std::dynamic_pointer_cast<shell::ShellWindow>(app.main_window());
    if (!window)
        return Error::format("No video area for canvas slot {}: Main window not found", slot_id);
    auto made = call_on_main<SurfaceResult>(
        app.main_thread(),
        [window, player, placement, slot_id]() -> SurfaceResult {
            auto created = VideoSurface::create(*window, mpv_core::SurfaceLayer::Viewer);
            if (!created)
                return Error::format("No video area for canvas slot {}: {}", slot_id, created.error().message);
            auto surface = created.release_value();
            if (auto attached = surface->attach(player); !attached) {
                surface->destroy();
                return Error::format("mpv_render_context_create failed: {}", attached.error().message);
            }
            surface->place(placement);
            return surface;
        },
        MAIN_THREAD_LIMIT,
        [](SurfaceResult&& late) {
            if (late)
                late.value()->destroy();
        });
    if (!made)
        return Error::format("No video area for canvas slot {}: the main thread did not answer", slot_id);
    return std::move(*made);
}

// The slot's rectangle in physical pixels of the client area; x and y keep
// their earlier values when left out. A rectangle without area hides it.
Result<VideoPlacement> read_placement(const shell::Args& args, const VideoPlacement& earlier)
{
    auto x = KEMRA_TRY(args.optional<std::int32_t>("x")).value_or(earlier.x);
    auto y = KEMRA_TRY(args.optional<std::int32_t>("y")).value_or(earlier.y);
    auto width = KEMRA_TRY(args.required<std::uint32_t>("width"));
    auto height = KEMRA_TRY(args.required<std::uint32_t>("height"));
    return VideoPlacement { false, x, y, width, height };
}

Result<Json> start(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<CanvasMultiviewState>("state"));
    auto slot_id = KEMRA_TRY(ctx.args().required<std::uint8_t>("slotId"));
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    auto placement = KEMRA_TRY(read_placement(ctx.args(), VideoPlacement { false, 0, 0, 0, 0 }));
    auto& app = ctx.app();
    // Stream paths and queries carry the source's credentials as well.
    logger()->info("[CanvasMultiview] Starting slot {} with resolution {}x{} for {}", slot_id, placement.width,
        placement.height, redact_url(url));

    {
        std::lock_guard lock(state->mutex);
        if (auto found = state->slots.find(slot_id); found != state->slots.end()) {
            auto replaced = std::move(found->second);
            state->slots.erase(found);
            stop_slot(app, replaced);
        }
    }

    auto created = create_canvas_player(slot_id);
    if (!created)
        return Error::format("Failed to create mpv instance: {}", created.error().message);
    auto player = created.release_value();
    auto surface = KEMRA_TRY(make_surface(app, slot_id, player, placement));
    auto slot = std::make_shared<CanvasSlot>(slot_id, player, std::move(surface), placement);
    if (auto loaded = player->command({ "loadfile", url, "replace" }); !loaded) {
        stop_slot(app, slot);
        return Error::format("Failed to loadfile on canvas slot {}: {}", slot_id, loaded.error().message);
    }

    std::lock_guard lock(state->mutex);
    auto& entry = state->slots[slot_id];
    // Another start of the same slot finished meanwhile: this one wins.
    if (entry)
        stop_slot(app, entry);
    entry = std::move(slot);
    return Json {};
}

Result<Json> stop(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<CanvasMultiviewState>("state"));
    auto slot_id = KEMRA_TRY(ctx.args().required<std::uint8_t>("slotId"));
    std::shared_ptr<CanvasSlot> slot;
    {
        std::lock_guard lock(state->mutex);
        if (auto found = state->slots.find(slot_id); found != state->slots.end()) {
            slot = std::move(found->second);
            state->slots.erase(found);
        }
    }
    if (!slot)
        return Json {};
    logger()->info("[CanvasMultiview] Stopping slot {}", slot_id);
    stop_slot(ctx.app(), slot);
    return Json {};
}

Result<Json> stop_all(CommandContext& ctx)
{
    KEMRA_TRY(ctx.state<CanvasMultiviewState>("state"));
    stop_all_slots(ctx.app());
    return Json {};
}

Result<Json> resize(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<CanvasMultiviewState>("state"));
    auto slot_id = KEMRA_TRY(ctx.args().required<std::uint8_t>("slotId"));
    auto slot = state->find(slot_id);
    if (!slot)
        return Json {};
    slot->set_placement(KEMRA_TRY(read_placement(ctx.args(), slot->placement())));
    place_slot(ctx.app(), slot);
    return Json {};
}

// Flags, integers, doubles and texts reach the player; null, lists and
// objects are not values any of the viewer's properties take.
Result<Json> set_property(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<CanvasMultiviewState>("state"));
    auto slot_id = KEMRA_TRY(ctx.args().required<std::uint8_t>("slotId"));
    auto property = KEMRA_TRY(ctx.args().required<std::string>("property"));
    auto value = KEMRA_TRY(ctx.args().required<Json>("value"));
    auto slot = state->find(slot_id);
    if (!slot || value.is_null() || value.is_array() || value.is_object())
        return Json {};
    (void)slot->player->set_json(property, value);
    return Json {};
}

// Frames are drawn on the main thread as they come: nothing to acknowledge.
Result<Json> ack(CommandContext&)
{
    return Json {};
}

}

void stop_all_slots(shell::AppHandle& app)
{
    auto state = app.state<CanvasMultiviewState>();
    if (!state)
        return;
    std::map<std::uint8_t, std::shared_ptr<CanvasSlot>> drained;
    {
        std::lock_guard lock(state->mutex);
        drained.swap(state->slots);
    }
    for (const auto& [id, slot] : drained)
        stop_slot(app, slot);
}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "multiview_canvas_start", start },
        { "multiview_canvas_stop", stop },
        { "multiview_canvas_stop_all", stop_all },
        { "multiview_canvas_resize", resize },
        { "multiview_canvas_set_property", set_property },
        { "multiview_canvas_ack", ack },
    };
}

}
