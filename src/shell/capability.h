#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kemra::shell {

// What one window label may call: program commands and shell services.
struct Capability {
    std::string label;
    bool all_program_commands { false };
    std::set<std::string, std::less<>> program_commands;
    std::set<std::string, std::less<>> services; // "store", "sql", ... every operation of each

    bool allows(std::string_view command) const;
};

// The main window's capability: every program command and every service.
Capability main_window_capability();

// The Jellyfin server's own web client laid over the main page: only the
// commands its injected script sends, no service (so no event reaches it).
inline constexpr const char* JELLYFIN_EMBED_LABEL = "jellyfin-embed";
Capability jellyfin_embed_capability();

// "plugin:store|get" -> "store"; empty for a program command.
std::string_view service_of(std::string_view command);

}
