#include "mpv_core/sidecar_link.h"

#include "core/log.h"
#include "shell/app_handle.h"
#include "shell/window_control.h"

namespace kemra::mpv_core::sidecar {

Result<Json> ipc_request(shell::AppHandle&, std::string_view, const std::vector<Json>&)
{
    return Error { std::string(IPC_NOT_CONNECTED) };
}

Result<void> set_property(shell::AppHandle& app, std::string_view name, const Json& value)
{
    KEMRA_TRY(ipc_request(app, "set_property", { Json(name), value }));
    return {};
}

// No external player window exists to move: the engine's own answer for that
// case is a warning and success.
Result<void> set_geometry(shell::AppHandle& app, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t)
{
    auto window = app.main_window();
    if (!window)
        return Error { "Main window not found" };
    KEMRA_TRY(window->native_handle());
    log::logger("kemra::mpv_core")->warn("[MPV] mpv_set_geometry: target MPV window not found (pid=0)");
    return {};
}

Result<void> start(shell::AppHandle&, const std::vector<std::string>&)
{
    return Error { std::string(IPC_NOT_CONNECTED) };
}

void kill(shell::AppHandle&)
{
}

bool running(shell::AppHandle&)
{
    return false;
}

}
