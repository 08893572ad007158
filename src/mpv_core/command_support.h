#pragma once

#include "core/json.h"
#include "core/result.h"
#include "shell/dispatcher.h"

#include <functional>
#include <string_view>
#include <vector>

namespace kemra::mpv_core {

class MpvHandle;

// The command groups, each adding its bindings.
void add_playback_commands(std::vector<shell::CommandBinding>& out);
void add_load_commands(std::vector<shell::CommandBinding>& out);
void add_property_commands(std::vector<shell::CommandBinding>& out);
void add_diagnostic_commands(std::vector<shell::CommandBinding>& out);
void add_subtitle_commands(std::vector<shell::CommandBinding>& out);
void add_log_commands(std::vector<shell::CommandBinding>& out);

// Every player command borrows the in-process player's state; the bridge
// refuses the call before its arguments are read when it is not managed.
Result<void> require_player_state(shell::CommandContext& ctx);

using InProcessAction = std::function<Result<void>(const MpvHandle&)>;

// The shared body of the small player commands: one request to the sidecar,
// or one action on the in-process player (nothing without a player). A
// libmpv failure reads "<failure>: <detail>".
Result<Json> run_on_engine(shell::CommandContext& ctx, std::string_view ipc_command, std::vector<Json> ipc_arguments,
    const InProcessAction& in_process, std::string_view failure);

}
