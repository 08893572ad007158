#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

// What the player commands use of the sidecar engine (the external player
// process driven over its IPC socket, src/mpv_windows/). Without a connected
// player each request answers "IPC not connected".
namespace kemra::mpv_core::sidecar {

inline constexpr std::string_view IPC_NOT_CONNECTED = "IPC not connected";

Result<Json> ipc_request(shell::AppHandle& app, std::string_view command, const std::vector<Json>& arguments);
Result<void> set_property(shell::AppHandle& app, std::string_view name, const Json& value);
Result<void> set_geometry(
    shell::AppHandle& app, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);
// Starts or reconnects the external player with the option list.
Result<void> start(shell::AppHandle& app, const std::vector<std::string>& options);
// Never fails; with no external player it changes nothing.
void kill(shell::AppHandle& app);
// True from a start until a stop: an external player was started and not cleaned up.
bool running(shell::AppHandle& app);

}
