/*
 * Turns the stored settings and the vault's password into a proxy route and hands it to the app's
 * shared ProxyConfig. One read of the settings object serves both the route and the password
 * fallback. Reading can wait for the vault, so apply_proxy_settings moves the work to the runtime,
 * while reload_proxy_settings does it in place.
 */
#include "proxy/apply_proxy_settings.h"

#include "core/log.h"
#include "core/redact.h"
#include "platform/credential_vault.h"
#include "proxy/logger.h"
#include "proxy/proxy_config.h"
#include "proxy/proxy_settings.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"

namespace kemra::proxy {

namespace {

std::string read_password(shell::AppHandle& app, const std::optional<Json>& settings)
{
    // A vault password wins over one in the settings object. A missing vault, a failed read and an
    // empty answer fall back to the settings; only the failed read is logged.
    if (auto vault = app.state<platform::CredentialVault>()) {
        auto secret = vault->get_now(PASSWORD_KEY);
        if (secret && secret.value())
            return *secret.value();
        if (!secret)
            logger()->warn("[Proxy] Could not read the proxy password from the vault: {}", secret.error().message);
    }
    return stored_password(settings);
}

}

std::optional<net::ProxyRoute> read_proxy_route(shell::AppHandle& app)
{
    auto settings_object = settings::read_setting(app, "settings");
    auto settings = proxy_settings(settings_object);
    if (!settings)
        return std::nullopt;
    return proxy_route(*settings, read_password(app, settings_object));
}

void reload_proxy_settings(shell::AppHandle& app)
{
    auto config = app.state<ProxyConfig>();
    if (!config) {
        config = std::make_shared<ProxyConfig>();
        app.manage(config);
        config = app.state<ProxyConfig>();
    }
    auto route = read_proxy_route(app);
    if (route) {
        auto user = route->credentials ? route->credentials->user : std::string();
        // A server text may hold credentials typed into it.
        logger()->info("[Proxy] Applying SOCKS5 proxy settings (using user: {} on server: {})", user,
            redact_text(route->url));
    } else {
        logger()->info("[Proxy] SOCKS5 proxy disabled or empty; connections go direct.");
    }
    // Set even without a route: the empty value lets waiting transfers go direct.
    config->set(std::move(route));
}

void apply_proxy_settings(shell::AppHandle& app)
{
    app.runtime().spawn([&app] { reload_proxy_settings(app); });
}

}
