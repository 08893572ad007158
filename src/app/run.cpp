#include "app/run.h"

#include "app/context_thread.h"
#include "app/hardware_acceleration.h"
#include "app/logging.h"
#include "app/main_window_events.h"
#include "app/module_commands.h"
#include "app/run_states.h"
#include "app/services.h"
#include "app/setup.h"
#include "app/test_commands.h"
#include "autostart/startup_tray.h"
#include "core/log.h"
#include "core/read_file.h"
#include "core/redact.h"
#include "exit_guard/exit_guard.h"
#include "icon_switcher/app_icon.h"
#include "mpv_core/in_process_player.h"
#include "openers/openers.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/gtk/gresource_assets.h"
#include "shell/gtk/shell_app.h"
#include "window_state/save_window_state.h"
#include "window_state/window_state_memory.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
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
    auto settings_text = read_file_bytes(paths.data_file(settings::SETTINGS_STORE_FILE));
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
        app.runtime().spawn([&app, url] {
            auto opener = app.state<platform::Opener>();
            if (!opener)
                return;
            if (auto opened = openers::open_external_url(url, *opener); !opened)
                log::logger("kemra::app")->warn("[Open URL] {}", redact_text(opened.error().message));
        });
    };
    app.manage(std::make_shared<icon_switcher::AppIconState>(icon_switcher::AppIconState {
        [&assets = context->assets](const std::string& name) { return assets.read(name); } }));
    shell::ShellApp shell_app(app, dispatcher, context->assets, options);
    auto guard = std::make_shared<exit_guard::ExitGuard>(app, exit_guard::dvr_shutdown(app), app.state<platform::Dialogs>(),
        [&app] { window_state::save_window_state(app); });
    shell_app.set_geometry_handler([&app](shell::WindowControl& window) { window_state::handle_geometry_event(app, window); });
    shell_app.set_close_decider(
        [&app, guard](shell::WindowControl& window) { return decide_main_window_close(app, window, guard.get()); });
    SetupOptions setup { .started_via_startup_tray = options.start_hidden };
    if (auto started = shell_app.start([&](shell::ShellApp&) { return setup_app(app, setup); }); !started) {
        logger->critical("start-up failed: {}", started.error().message);
        return START_FAILED_EXIT_CODE;
    }
    logger->info("Kemra {} started", shell::APP_VERSION);
    app.set_exit_guard([guard](int code, shell::ExitCause cause) { return guard->judge(code, cause); });
    shell_app.set_before_exit([&app] { mpv_core::quit_libmpv(app); });
    return shell_app.run();
}

}
