#pragma once

#include "net/proxy_route.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kemra::proxy {

// The proxy every transfer of the program takes, one per process. While the
// settings (and the password in the vault) are still being read, transfers
// wait: with the proxy on they must never go out directly.
class ProxyConfig final : public net::ProxySource {
public:
    enum class Start { Ready, Pending };
    // Ready: direct until set() says otherwise.
    explicit ProxyConfig(Start start = Start::Ready);

    // Publishes what the settings now say (nothing: off) and wakes the waiters.
    void set(std::optional<net::ProxyRoute> route);

    Result<std::optional<net::ProxyRoute>> route(std::stop_token stop) override;

    // Called after every set(), on the thread that called it.
    using Listener = std::function<void(const std::optional<net::ProxyRoute>&)>;
    void on_change(Listener listener);

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_pending { false };
    std::optional<net::ProxyRoute> m_route;
    std::vector<Listener> m_listeners;
};

namespace texts {
inline constexpr const char* UNUSABLE_PROXY = "the proxy address cannot be used";
inline constexpr const char* PROXY_NOT_READ = "the proxy settings were not read";
}

}
