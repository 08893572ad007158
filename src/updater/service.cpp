/*
 * Connects the updater to the page: it assembles the configuration, creates one Updater and
 * registers the check, download and install operations on it. The operations and the app share
 * that object, so whatever it keeps between calls is seen by all three.
 */
#include "updater/service.h"

#include "core/endpoints.h"
#include "services/service_ops.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/page_channel.h"
#include "updater/updater.h"

#include <unistd.h>

#include <array>

#ifndef KEMRA_UPDATE_PUBLIC_KEY
#error "KEMRA_UPDATE_PUBLIC_KEY is a setting of the build"
#endif

namespace kemra::updater {

namespace {

std::filesystem::path running_executable()
{
    std::array<char, 4096> buffer {};
    // readlink adds no terminating zero, so the path is built from the returned length. A failure
    // returns -1 and gives an empty path.
    auto length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)))
                      : std::filesystem::path {};
}

std::optional<std::string> configured_key(shell::AppHandle& app)
{
    auto value = settings::read_setting(app, PUBLIC_KEY_SETTING);
    // A string in the settings wins over the built-in key; a setting that is absent or of another
    // type falls back to it.
    if (value && value->is_string())
        return value->get<std::string>();
    std::string built_in = KEMRA_UPDATE_PUBLIC_KEY;
    return built_in.empty() ? std::nullopt : std::optional(built_in);
}

}

void register_updater_service(shell::Dispatcher& dispatcher, shell::AppHandle& app)
{
    UpdaterConfig config;
    config.feed_base = endpoints_or_built_in(app.state<Endpoints>()).url(Endpoint::ReleaseFeed);
    config.current_version = shell::APP_VERSION;
    config.updates_folder = app.paths().cache / UPDATES_FOLDER;
    // Read once, at registration: if the running file is replaced later, Linux reports this link
    // with " (deleted)" appended.
    config.executable = running_executable();
    // The key is looked up whenever this function is called, so a changed setting needs no new
    // registration. It borrows `app`, which must outlive the updater.
    config.public_key = [&app] { return configured_key(app); };
    config.http.proxy = app.state<net::ProxySource>();
    auto updater = std::make_shared<Updater>(std::move(config));
    app.manage(updater);

    services::add_op(dispatcher, "plugin:updater|check", shell::RunMode::Task,
        [updater](shell::CommandContext&) -> Result<Json> { return updater->check(); });
    services::add_op(dispatcher, "plugin:updater|download", shell::RunMode::Task,
        [updater](shell::CommandContext& ctx) -> Result<Json> {
            auto rid = KEMRA_TRY(ctx.args().required<std::string>("rid"));
            auto channel_arg = KEMRA_TRY(ctx.args().required<std::string>("onEvent"));
            auto channel = KEMRA_TRY(shell::PageChannel::from_argument(channel_arg, ctx.page(), ctx.app().main_thread()));
            // The callback borrows `channel`, which ends with this handler, so it may be called
            // only while download() runs. Messages go through the channel; the operation's own
            // answer is null.
            KEMRA_TRY(updater->download(rid, [&channel](const Json& message) { channel.send(message); }));
            return Json {};
        });
    services::add_op(dispatcher, "plugin:updater|install", shell::RunMode::Task,
        [updater](shell::CommandContext& ctx) -> Result<Json> {
            auto rid = KEMRA_TRY(ctx.args().required<std::string>("rid"));
            return updater->install(rid);
        });
}

}
