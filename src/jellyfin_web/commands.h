#pragma once

#include "shell/dispatcher.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kemra::jellyfin_web {

// The injected Jellyfin script, read from the page's assets on first use.
class InjectedScript {
public:
    using Reader = std::function<std::optional<std::string>(const std::string& asset_name)>;
    explicit InjectedScript(Reader reader)
        : m_reader(std::move(reader))
    {
    }
    const std::string& text();

private:
    Reader m_reader;
    std::once_flag m_once;
    std::string m_text;
};

inline constexpr const char* INJECTED_SCRIPT_ASSET = "jellyfin-embed.js";

// The embedded view's initialization script: the debug flag, version and
// device name as globals, then the injected script unchanged.
std::string embed_init_script(bool debug_logging, std::string_view version, std::string_view device, std::string_view script);

std::vector<shell::CommandBinding> commands();

}
