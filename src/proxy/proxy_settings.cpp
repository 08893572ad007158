/*
 * Turns the text of the settings file into a proxy route in steps: settings_object_of_file() takes
 * out the settings, proxy_settings() decides whether the proxy is on, and proxy_route() joins the
 * result with a password from the caller. Missing or mistyped input gives an empty result rather
 * than an error.
 */
#include "proxy/proxy_settings.h"

#include "core/json_parse.h"
#include "core/unicode_space.h"

namespace kemra::proxy {

namespace {

constexpr std::string_view SOCKS5_PREFIX = "socks5://";
constexpr std::string_view SOCKS5H_PREFIX = "socks5h://";

std::string text_member(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}

std::optional<ProxySettings> proxy_settings(const std::optional<Json>& settings)
{
    if (!settings || !settings->is_object())
        return std::nullopt;
    auto enabled = settings->find(ENABLED_KEY);
    // The type is checked before get<bool>(), which throws on any other type; the text "true"
    // therefore counts as off.
    if (enabled == settings->end() || !enabled->is_boolean() || !enabled->get<bool>())
        return std::nullopt;
    auto server = settings->find(SERVER_KEY);
    if (server == settings->end() || !server->is_string())
        return std::nullopt;
    auto trimmed = trim_unicode_space(server->get_ref<const std::string&>());
    if (trimmed.empty())
        return std::nullopt;
    return ProxySettings { std::string(trimmed), text_member(*settings, USERNAME_KEY) };
}

std::string stored_password(const std::optional<Json>& settings)
{
    return settings && settings->is_object() ? text_member(*settings, PASSWORD_KEY) : std::string();
}

net::ProxyRoute proxy_route(const ProxySettings& settings, std::string password)
{
    net::ProxyRoute route;
    bool has_scheme = settings.server.starts_with(SOCKS5_PREFIX) || settings.server.starts_with(SOCKS5H_PREFIX);
    route.url = has_scheme ? settings.server : std::string(SOCKS5H_PREFIX) + settings.server;
    if (!settings.username.empty())
        route.credentials = net::ProxyCredentials { settings.username, std::move(password) };
    route.no_proxy = NO_PROXY_LIST;
    return route;
}

std::optional<Json> settings_object_of_file(const std::optional<std::string>& settings_text)
{
    if (!settings_text)
        return std::nullopt;
    auto parsed = parse_json(*settings_text);
    if (!parsed || !parsed.value().is_object())
        return std::nullopt;
    auto settings = parsed.value().find("settings");
    if (settings == parsed.value().end())
        return std::nullopt;
    // The member's own type is not checked here; proxy_settings() and stored_password() each test
    // for an object themselves.
    return *settings;
}

}
