#include "app/run.h"

#include "app/test_commands.h"
#include "core/log.h"
#include "platform/paths.h"
#include "services/platform_services.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/gtk/gresource_assets.h"
#include "shell/gtk/shell_app.h"
#include "shell/services/core_services.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string_view>

namespace kemra::app {

namespace {

bool test_automation_enabled()
{
    const char* value = std::getenv("KEMRA_TEST_AUTOMATION");
    return value && std::string_view(value) == "1";
}

}

int run(int argc, char** argv)
{
    auto paths = platform::AppPaths::from_environment();
    log::init({ .folder = paths.logs });
    auto logger = log::logger("kemra::app");

    gtk_init(&argc, &argv);
    shell::GlibMainThread main_thread;
    shell::AppHandle app(paths, main_thread);
    shell::Dispatcher dispatcher(app);
    shell::register_core_services(dispatcher);
    shell::register_platform_services(dispatcher, app);

    shell::ShellOptions options;
    options.automation = test_automation_enabled();
    if (options.automation)
        register_test_commands(dispatcher);

    shell::GResourceAssets assets;
    shell::ShellApp shell_app(app, dispatcher, assets, options);
    if (auto started = shell_app.start({}); !started) {
        logger->error("start-up failed: {}", started.error().message);
        return 1;
    }
    logger->info("Kemra {} started", shell::APP_VERSION);
    return shell_app.run();
}

}
