#pragma once

namespace kemra::shell {
class AppHandle;
}

namespace kemra::web_server {

// Starts the phone-remote server at launch; runs as a task on the runtime.
// A failure is its own to log.
void remote_server_autostart_task(shell::AppHandle& app);

}
