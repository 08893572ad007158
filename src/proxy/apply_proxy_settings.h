#pragma once

namespace kemra::shell {
class AppHandle;
}

namespace kemra::proxy {

// Applies the stored SOCKS5 proxy settings to the program's outgoing traffic.
// Called once by setup; failures are its own to log.
void apply_proxy_settings(shell::AppHandle& app);

}
