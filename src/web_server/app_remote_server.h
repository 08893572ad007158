#pragma once

#include <memory>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::web_server {

class RemoteServer;

// The phone-remote server as managed state of the app, with the pairing
// token from the app's vault and data folder. The token is read off the main
// thread right away, so that the first status does not wait for the vault.
std::shared_ptr<RemoteServer> manage_remote_server(shell::AppHandle& app);

// On the way out: the server stops before the app's event hub goes.
void stop_remote_server(shell::AppHandle& app);

}
