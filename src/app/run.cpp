#include "app/run.h"

#include "app/context_thread.h"
#include "app/hardware_acceleration.h"
#include "app/local_image_route.h"
#include "app/logging.h"
#include "app/main_window_events.h"
#include "app/module_commands.h"
#include "app/run_states.h"
#include "app/services.h"
#include "app/setup.h"
#include "app/software_painting.h"
#include "app/test_commands.h"
#include "audio_capture/audio_capture.h"
#include "autostart/startup_tray.h"
#include "core/endpoints.h"
#include "core/log.h"
#include "core/own_arguments.h"
#include "core/redact.h"
#include "discord_rp/discord_worker.h"
#include "exit_guard/exit_guard.h"
#include "icon_switcher/app_icon.h"
#include "jellyfin_web/commands.h"
#include "mpv_canvas/commands.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/sidecar_link.h"
#include "mpv_popout/popout.h"
#include "openers/openers.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "proxy/process_proxy.h"
#include "proxy/proxy_settings.h"
#include "proxy/stream_relay.h"
#include "proxy/web_view_proxy.h"
#include "settings/read_setting.h"
#include "settings/settings_at_start.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/gtk/gresource_assets.h"
#include "shell/gtk/shell_app.h"
#include "shell/store.h"
#include "single_instance/claim_instance.h"
#include "stream_probe/commands.h"
#include "tray/tray_actions.h"
#include "web_server/app_remote_server.h"
#include "window_state/save_window_state.h"
#include "window_state/window_state_memory.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <chrono>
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

// Web views get every later change of the proxy. Until the answer's token is
// dropped (on the main thread, before the shell goes) changes reach the shell.
std::shared_ptr<void> follow_proxy_in_web_views(shell::AppHandle& app, shell::ShellApp& shell_app,
    proxy::ProxyConfig& config, std::optional<shell::NetworkProxy> relay_proxy)
{
    auto alive = std::make_shared<bool>(true);
    config.on_change([&app, &shell_app, weak = std::weak_ptr(alive), relay_proxy](const auto& route) {
        std::optional<shell::NetworkProxy> network;
        if (route) {
            // An address the web engine cannot use leaves it at the relay,
            // which then refuses: never direct while the proxy is on.
            auto web = proxy::web_view_proxy(*route);
            network = web ? shell::NetworkProxy { web->uri, web->ignore_hosts }
                          : relay_proxy.value_or(shell::NetworkProxy { "http://127.0.0.1:9", {} });
        }
        app.main_thread().post([&shell_app, weak, network] {
            if (weak.lock())
                shell_app.set_network_proxy(network);
        });
    });
    return alive;
}

// Whether this start runs the profile, with the lock that says so. A start
// that finds the profile running hands its arguments over and ends.
struct ProfileClaim {
    bool runs { true };
    std::optional<single_instance::InstanceLock> lock;
    std::string problem;
};

ProfileClaim claim_profile(const std::filesystem::path& data_folder)
{
    auto arguments = own_arguments();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    auto claim = single_instance::claim_instance(data_folder, arguments);
    // A profile whose lock cannot be made (a folder that refuses it) still
    // runs: SQLite and the store keep locks of their own.
    if (!claim)
        return { .runs = true, .lock = std::nullopt, .problem = claim.error().message };
    if (claim.value().lock)
        return { .runs = true, .lock = std::move(claim.value().lock), .problem = {} };
    if (claim.value().answer == single_instance::HandOver::Shown)
        fmt::print(stderr, "Kemra is already running; its window was brought to the front.\n");
    else
        fmt::print(stderr, "Kemra is already running for {}.\n", data_folder.string());
    return { .runs = false, .lock = std::nullopt, .problem = {} };
}

std::optional<std::string> environment_variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Where the outside services are for this run; tests point them at loopback
// fakes. Read once, while this is the only thread.
std::shared_ptr<Endpoints> outside_endpoints(spdlog::logger& logger)
{
    auto start = Endpoints::from_environment(environment_variable);
    for (const auto& refused : start.refused)
        logger.warn("[Endpoints] {}", refused);
    for (const auto& [name, url] : start.table.overrides().items())
        logger.info("[Endpoints] {} is at {} for this test run", name, redact_url(url.get<std::string>()));
    return std::make_shared<Endpoints>(std::move(start.table));
}

}

int run(int argc, char** argv)
{
    auto paths = platform::AppPaths::from_environment();
    // Before the log folder is made inside it.
    auto secured = platform::secure_data_folder(paths);
    // Before anything of the profile is touched: its settings, library and
    // recordings belong to one running program.
    auto instance = claim_profile(paths.data);
    if (!instance.runs)
        return 0;
    configure_logging(paths, stdout_colours_wanted(environment_variable("NO_COLOR")));
    auto logger = log::logger("kemra::app");
    if (!instance.problem.empty())
        logger->warn("[Instance] Could not claim the profile; another start may run it too: {}", instance.problem);
    if (!secured)
        logger->warn("Could not make the data folder private: {}", secured.error().message);

    // Decided before any web view exists, from the file itself: the store
    // service that would normally read it does not run yet.
    shell::ShellOptions options;
    auto settings_file = paths.data_file(settings::SETTINGS_STORE_FILE);
    auto settings_at_start = settings::read_settings_at_start(settings_file, std::chrono::system_clock::now());
    if (settings_at_start.set_aside)
        logger->warn("[Settings] {}: kept as {}; starting with the default settings", settings_at_start.problem,
            settings_at_start.set_aside->filename().string());
    else if (!settings_at_start.problem.empty())
        logger->warn("[Settings] {}", settings_at_start.problem);
    const auto& settings_text = settings_at_start.text;
    // The environment is settled here, while this is the only thread.
    auto process_proxy = proxy::prepare_process_proxy(settings_text);
    options.acceleration = acceleration_policy(choose_gpu(settings_text, environment_variable));
    if (choose_painting(system_painting_probe()))
        logger->info("[WebView] GL renders in software here: pages are painted on the CPU");
    options.start_hidden = autostart::started_via_startup_tray();
    options.automation = test_automation_enabled();
    auto endpoints = outside_endpoints(*logger);
    options.test_endpoints = endpoints->overrides();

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
    if (settings_at_start.set_aside)
        app.stores().note_set_aside(settings::SETTINGS_STORE_FILE, settings_at_start.set_aside->filename().string());

    app.manage(endpoints);
    app.manage(process_proxy.config);
    // Also under the interface transfers ask, for modules that know no proxy settings.
    app.manage(std::static_pointer_cast<net::ProxySource>(process_proxy.config));
    app.manage(std::make_shared<proxy::StreamProxy>(
        proxy::StreamProxy { process_proxy.relay ? process_proxy.relay->url() : std::string() }));
    // FFmpeg is handed loopback addresses in place of stream addresses, whose
    // credentials every local user could read off its command line.
    if (auto stream_relay = proxy::StreamRelay::start({ .proxy = process_proxy.config }); stream_relay)
        app.manage(std::shared_ptr<proxy::StreamRelay>(stream_relay.release_value()));
    else
        logger->error("[StreamRelay] Could not start the stream relay; FFmpeg gets stream addresses as they are: {}",
            stream_relay.error().message);
    register_services(dispatcher, app, options.automation);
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
    options.route = [&app](const std::string& path, const std::string& query, std::function<void(shell::AssetResponse)> reply) {
        return route_local_image(app, path, query, std::move(reply));
    };
    // Until setup has read the proxy's password, web views wait at the relay
    // like every other client; then they speak to the proxy directly.
    if (process_proxy.relay)
        options.network_proxy = shell::NetworkProxy { process_proxy.relay->url(), proxy::no_proxy_hosts(proxy::NO_PROXY_LIST) };
    app.manage(std::make_shared<icon_switcher::AppIconState>(icon_switcher::AppIconState {
        [&assets = context->assets](const std::string& name) { return assets.read(name); } }));
    app.manage(std::make_shared<jellyfin_web::InjectedScript>(
        [&assets = context->assets](const std::string& name) { return assets.read(name); }));
    shell::ShellApp shell_app(app, dispatcher, context->assets, options);
    auto web_views_follow = follow_proxy_in_web_views(app, shell_app, *process_proxy.config, options.network_proxy);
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
    // Later starts on this profile show this window instead of running twice.
    auto instance_server = single_instance::InstanceServer::start(paths.data, [&app](std::vector<std::string>) {
        log::logger("kemra::app")->info("[Instance] Another start handed over; showing the window");
        tray::show_main_window(app);
    });
    if (!instance_server)
        logger->warn("[Instance] Later starts cannot reach this one: {}", instance_server.error().message);
    app.set_exit_guard([guard](int code, shell::ExitCause cause) { return guard->judge(code, cause); });
    shell_app.set_before_exit([&app, server = instance_server ? instance_server.value().get() : nullptr] {
        if (server)
            server->set_closing();
        stop_input_listeners(app);
        discord_rp::stop_discord_worker(app);
        audio_capture::stop_audio_capture(app);
        web_server::stop_remote_server(app);
        mpv_canvas::stop_all_slots(app);
        mpv_core::quit_libmpv(app);
        mpv_core::sidecar::kill(app);
        mpv_popout::stop_popout_at_exit(app);
        stream_probe::stop(app);
    });
    return shell_app.run();
}

}
