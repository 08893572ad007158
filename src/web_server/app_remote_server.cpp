/*
 * Builds the app's RemoteServer from a set of callbacks and stops it at exit. A repeated
 * manage_remote_server() call returns the server already managed, and stop_remote_server() does
 * nothing when there is none.
 */
#include "web_server/app_remote_server.h"

#include "platform/credential_vault.h"
#include "shell/app_handle.h"
#include "web_server/local_ip.h"
#include "web_server/pairing_token.h"
#include "web_server/remote_server.h"

namespace kemra::web_server {

std::shared_ptr<RemoteServer> manage_remote_server(shell::AppHandle& app)
{
    if (auto existing = app.state<RemoteServer>())
        return existing;
    auto token = std::make_shared<PairingToken>(app.state<platform::CredentialVault>(), app.paths().data);
    auto probe = std::make_shared<UdpRouteProbe>();
    ServerEnvironment environment;
    // Holds the app by reference, so the server must not emit once the app is gone.
    environment.emit = [&app](std::string_view event, const Json& payload) { (void)app.emit(event, payload); };
    // The callbacks share ownership of the token and the probe, which therefore outlive this
    // function.
    environment.token = [token] { return token->get(); };
    environment.local_ip = [probe] { return detect_local_ip(*probe); };
    environment.sleep = [](std::chrono::milliseconds duration) { shell::TaskRuntime::sleep(duration); };
    environment.now = [] { return std::chrono::steady_clock::now(); };
    app.manage(std::make_shared<RemoteServer>(std::move(environment)));
    app.runtime().spawn([token] { (void)token->get(); });
    return app.state<RemoteServer>();
}

void stop_remote_server(shell::AppHandle& app)
{
    if (auto server = app.state<RemoteServer>())
        server->stop_for_exit();
}

}
