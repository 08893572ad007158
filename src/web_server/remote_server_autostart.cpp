#include "web_server/remote_server_autostart.h"

namespace kemra::web_server {

void remote_server_autostart_task(shell::AppHandle&)
{
    // Not built yet: no phone-remote server exists to start.
}

}
