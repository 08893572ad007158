#pragma once

#include "proxy/loopback_relay.h"
#include "proxy/proxy_config.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::proxy {

// The proxy variables of the process environment, in the order they are set
// and removed.
inline constexpr const char* PROXY_VARIABLES[] = { "ALL_PROXY", "http_proxy", "https_proxy", "NO_PROXY", "no_proxy" };

// The proxy set-up of the process, made by run() before any thread exists.
struct ProcessProxy {
    std::shared_ptr<ProxyConfig> config;
    // Only when the settings file had the proxy on.
    std::unique_ptr<LoopbackRelay> relay;
};

// With the proxy on in the settings file: binds and starts the loopback relay
// and points ALL_PROXY, http_proxy and https_proxy at it (NO_PROXY and no_proxy
// get the no-proxy list), so libmpv and every child started later go through
// the proxy; transfers wait until setup has read the password. Off: removes
// those five variables, whoever set them, and everything goes direct until the
// next start. The environment is never changed again: call it first thing.
ProcessProxy prepare_process_proxy(const std::optional<std::string>& settings_text);

// Who may see the relay's address: the stream programs.
struct StreamProxy {
    std::string relay_url; // empty without a relay
};

// The environment for stream programs (mpv, FFmpeg, yt-dlp, external
// players): this process's own, whose proxy variables lead to the relay when
// there is one; any other proxy variable carrying a user name and password is
// left out.
std::vector<std::string> stream_environment(std::string_view relay_url);
std::vector<std::string> stream_environment(shell::AppHandle& app);

}
