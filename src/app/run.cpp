#include "app/run.h"

#include "app/context_thread.h"
#include "app/hardware_acceleration.h"
#include "app/logging.h"
#include "app/module_commands.h"
#include "app/run_states.h"
#include "app/services.h"
#include "app/setup.h"
#include "app/test_commands.h"
#include "autostart/startup_tray.h"
#include "core/log.h"
#include "core/redact.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/sidecar_link.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "services/opener_rules.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/gtk/gresource_assets.h"
#include "shell/gtk/shell_app.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

namespace kemra::app {

namespace {

constexpr int CONTEXT_FAILED_EXIT_CODE = 101;
constexpr int START_FAILED_EXIT_CODE = 1;

// What the shell runs on: the handle every command reaches the app through,
// the dispatcher and the page's assets.
struct AppContext {
    AppContext(platform::AppPaths paths, shell::MainThread& main_thread)
        : app(std::move(paths), main_thread)
        , dispatcher(app)
    {
    }

    shell::AppHandle app;
    shell::Dispatcher dispatcher;
    shell::GResourceAssets assets;
};

bool test_automation_enabled()
{
    const char* value = std::getenv("KEMRA_TEST_AUTOMATION");
    return value && std::string_view(value) == "1";
}

std::optional<std::string> read_text_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return text.str();
}

std::optional<std::string> environment_variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}

int run(int argc, char** argv)
{
    auto paths = platform::AppPaths::from_environment();
    // Before the log folder is made inside it.
    auto secured = platform::secure_data_folder(paths);
    configure_logging(paths, stdout_colours_wanted(environment_variable("NO_COLOR")));
    auto logger = log::logger("kemra::app");
    if (!secured)
        logger->warn("Could not make the data folder private: {}", secured.error().message);

    // Decided before any web view exists, from the file itself: the store
    // service that would normally read it does not run yet.
    shell::ShellOptions options;
    auto settings_text = read_text_file(paths.data_file(settings::SETTINGS_STORE_FILE));
    options.acceleration = acceleration_policy(choose_gpu(settings_text, environment_variable));
    options.start_hidden = autostart::started_via_startup_tray();
    options.automation = test_automation_enabled();

    gtk_init(&argc, &argv);
    shell::GlibMainThread main_thread;

    std::unique_ptr<AppContext> context;
    switch (build_on_context_thread([&] { context = std::make_unique<AppContext>(paths, main_thread); })) {
    case ContextBuild::Built:
        break;
    case ContextBuild::ThreadUnavailable:
        logger->critical("unable to create thread with 8MiB stack");
        return START_FAILED_EXIT_CODE;
    case ContextBuild::Failed:
        fmt::print(stderr, "the generated application context failed during creation\n");
        return CONTEXT_FAILED_EXIT_CODE;
    }
    auto& app = context->app;
    auto& dispatcher = context->dispatcher;

    register_services(dispatcher, app);
    manage_run_states(app);
    register_module_commands(dispatcher);
    if (options.automation)
        register_test_commands(dispatcher);

    options.open_external = [&app](const std::string& url) {
        app.runtime().spawn([url] {
            if (auto refused = services::check_openable_url(url); !refused)
                return;
            if (auto opened = platform::XdgOpener {}.open(url); !opened)
                log::logger("kemra::app")->warn("[Open URL] {}", redact_text(opened.error().message));
        });
    };
    shell::ShellApp shell_app(app, dispatcher, context->assets, options);
    SetupOptions setup { .started_via_startup_tray = options.start_hidden };
    if (auto started = shell_app.start([&](shell::ShellApp&) { return setup_app(app, setup); }); !started) {
        logger->critical("start-up failed: {}", started.error().message);
        return START_FAILED_EXIT_CODE;
    }
    logger->info("Kemra {} started", shell::APP_VERSION);
    shell_app.set_before_exit([&app] {
        mpv_core::quit_libmpv(app);
        mpv_core::sidecar::kill(app);
    });
    return shell_app.run();
}

}
