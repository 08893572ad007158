/*
 * Offers two shell commands: one copies the shared controller registry into a JSON array, the
 * other reports the debug switches.
 */
#include "gamepad/commands.h"

#include "gamepad/controller_registry.h"
#include "gamepad/debug_switches.h"
#include "gamepad/gamepad_listener.h"

namespace kemra::gamepad {

namespace {

Result<Json> get_connected_gamepads(shell::CommandContext& ctx)
{
    // Made an array up front so that no controllers gives an empty list, not null.
    Json list = Json::array();
    for (const auto& info : controller_registry(ctx.app())->connected_gamepads())
        list.push_back(to_json(info));
    return list;
}

Result<Json> gamepad_debug_enabled(shell::CommandContext&)
{
    // Either switch alone is enough.
    return Json(gamepad_debug_on() || hid_debug_on());
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "get_connected_gamepads", get_connected_gamepads },
        { "gamepad_debug_enabled", gamepad_debug_enabled },
    };
}

}
