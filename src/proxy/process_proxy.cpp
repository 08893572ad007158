/*
 * Decides at start-up where the proxy variables of the process point, and later which of them
 * stream programs get to see. prepare_process_proxy() either clears the variables or aims them at
 * a newly bound relay, and hands back the config that the relay shares. stream_environment()
 * filters a copy of the environment and leaves the process's own as it is.
 */
#include "proxy/process_proxy.h"

#include "core/log.h"
#include "proxy/proxy_settings.h"
#include "shell/app_handle.h"

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace kemra::proxy {

namespace {

// Where the variables point when the relay cannot be had: a closed port of
// this machine, so requests fail instead of going out directly.
constexpr const char* NOWHERE = "http://127.0.0.1:9";

// Every proxy variable some program reads.
constexpr std::string_view ALL_PROXY_NAMES[] = { "ALL_PROXY", "all_proxy", "http_proxy", "HTTP_PROXY",
    "https_proxy", "HTTPS_PROXY", "socks_proxy", "SOCKS_PROXY" };

void set_variables(const std::string& url)
{
    ::setenv("ALL_PROXY", url.c_str(), 1);
    ::setenv("http_proxy", url.c_str(), 1);
    ::setenv("https_proxy", url.c_str(), 1);
    ::setenv("NO_PROXY", NO_PROXY_LIST, 1);
    ::setenv("no_proxy", NO_PROXY_LIST, 1);
}

}

ProcessProxy prepare_process_proxy(const std::optional<std::string>& settings_text)
{
    auto logger = log::logger("kemra::proxy");
    ProcessProxy proxy;
    // Settings that are missing or cannot be parsed take this branch too, just like a proxy that
    // is switched off.
    if (!proxy_settings(settings_object_of_file(settings_text))) {
        logger->info("[Proxy] SOCKS5 proxy disabled or empty. Clearing proxy environment variables.");
        for (const char* name : PROXY_VARIABLES)
            ::unsetenv(name);
        proxy.config = std::make_shared<ProxyConfig>(ProxyConfig::Start::Ready);
        return proxy;
    }
    // The relay and the caller hold the same object, so one later set() reaches both.
    proxy.config = std::make_shared<ProxyConfig>(ProxyConfig::Start::Pending);
    auto relay = LoopbackRelay::bind(proxy.config);
    if (!relay) {
        logger->error("[Proxy] Could not open the loopback relay for the players: {}", relay.error().message);
        set_variables(NOWHERE);
        return proxy;
    }
    proxy.relay = relay.release_value();
    // The port is known since bind(), so the variables can be set before start() creates a thread:
    // setenv must not run while another thread may be reading the environment.
    set_variables(proxy.relay->url());
    proxy.relay->start();
    logger->info("[Proxy] Players and child programs reach the SOCKS5 proxy through 127.0.0.1:{}", proxy.relay->port());
    return proxy;
}

std::vector<std::string> stream_environment(std::string_view relay_url)
{
    std::vector<std::string> kept;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        auto name = text.substr(0, equals);
        auto value = text.substr(equals + 1);
        bool proxy = std::find(std::begin(ALL_PROXY_NAMES), std::end(ALL_PROXY_NAMES), name) != std::end(ALL_PROXY_NAMES);
        if (proxy && value.find('@') != std::string_view::npos && (relay_url.empty() || value != relay_url))
            continue;
        kept.emplace_back(text);
    }
    return kept;
}

std::vector<std::string> stream_environment(shell::AppHandle& app)
{
    auto stream = app.state<StreamProxy>();
    return stream_environment(stream ? std::string_view(stream->relay_url) : std::string_view());
}

}
