#pragma once

#include "net/proxy_route.h"

#include <optional>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::proxy {

// The proxy the stored settings ask for, with its password from the vault (or
// still in the settings object). Waits for the vault: never on the main thread.
std::optional<net::ProxyRoute> read_proxy_route(shell::AppHandle& app);

// Reads the stored settings on a worker and hands the result to the
// ProxyConfig; transfers wait for it meanwhile. Called once by setup.
void apply_proxy_settings(shell::AppHandle& app);

// The same, done on the calling thread (a worker).
void reload_proxy_settings(shell::AppHandle& app);

}
