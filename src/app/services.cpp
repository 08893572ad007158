#include "app/services.h"

#include "services/platform_services.h"
#include "shell/app_handle.h"
#include "shell/log_stream.h"
#include "shell/services/core_services.h"
#include "sync_provider/text_service.h"
#include "updater/service.h"

namespace kemra::app {

void register_services(shell::Dispatcher& dispatcher, shell::AppHandle& app, bool test_automation)
{
    // In the page's order: shell, dialog, file system, store, SQL, HTTP,
    // opener, log, updater, process. The core set holds the shell's own
    // services (event, app, path, window) with store and log; the platform set
    // holds dialog, fs, sql, http, opener, process and credentials.
    shell::register_core_services(dispatcher);
    shell::register_platform_services(dispatcher, app, test_automation);
    // The page's playlist reader decodes bodies as the native sync does.
    sync_provider::register_text_service(dispatcher);
    updater::register_updater_service(dispatcher, app);
    // Native log lines reach the main window's page while it listens for them,
    // never a window that shows remote content.
    app.manage(shell::LogStreamForwarder::start(app.events(), app.main_thread(), shell::MAIN_WINDOW_LABEL));
}

}
