#include "app/services.h"

#include "shell/services/core_services.h"

namespace kemra::app {

void register_services(shell::Dispatcher& dispatcher)
{
    // In the page's order: shell, dialog, file system, store, SQL, HTTP,
    // opener, log, updater, process. The core set holds the shell's own
    // services (event, app, path, window) with store and log.
    shell::register_core_services(dispatcher);

    // WIRING(services): the platform services (dialog, fs, sql, http, opener,
    // updater, process, credentials) are registered here:
    // shell::register_platform_services(dispatcher, ...);
}

}
