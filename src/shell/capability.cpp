/*
 * Decides which commands a window label may call. Names with the "plugin:" prefix are judged by
 * their service alone and all others by the program command grants, so neither kind of grant opens
 * the other.
 */
#include "shell/capability.h"

namespace kemra::shell {

namespace {
constexpr std::string_view PLUGIN_PREFIX = "plugin:";
}

std::string_view service_of(std::string_view command)
{
    if (!command.starts_with(PLUGIN_PREFIX))
        return {};
    auto rest = command.substr(PLUGIN_PREFIX.size());
    // For "plugin:sql|execute" the rest is "sql|execute" and the bar is at 3, which gives "sql".
    // Without a bar, as in "plugin:sql", there is no service.
    auto bar = rest.find('|');
    return bar == std::string_view::npos ? std::string_view {} : rest.substr(0, bar);
}

bool Capability::allows(std::string_view command) const
{
    if (command.starts_with(PLUGIN_PREFIX)) {
        auto service = service_of(command);
        // A malformed service name is refused here even for a window that may call every program
        // command.
        return !service.empty() && services.contains(service);
    }
    return all_program_commands || program_commands.contains(command);
}

Capability main_window_capability()
{
    Capability capability;
    capability.label = "main";
    capability.all_program_commands = true;
    capability.services = { "app", "credentials", "dialog", "event", "fs", "http", "image", "log", "opener", "path",
        "process", "resources", "shell", "sql", "store", "text", "updater", "webview", "window", "menu", "tray" };
    return capability;
}

Capability jellyfin_embed_capability()
{
    Capability capability;
    capability.label = JELLYFIN_EMBED_LABEL;
    capability.program_commands = { "jellyfin_embed_focus_signal", "jellyfin_embed_open_devtools", "jellyfin_append_logs" };
    return capability;
}

}
