#include "web_server/remote_server_autostart.h"

#include "core/log.h"
#include "shell/app_handle.h"
#include "web_server/remote_server.h"

namespace kemra::web_server {

void remote_server_autostart_task(shell::AppHandle& app)
{
    auto server = app.state<RemoteServer>();
    if (!server)
        return;
    // The launch always uses the default port; the settings screen moves the
    // server to the user's port when it starts it.
    if (auto started = server->start(DEFAULT_REMOTE_PORT); !started)
        log::logger("kemra::web_server")->error("[remote-server] Failed to start Phone Remote server at launch: {}",
            started.error().message);
}

}
