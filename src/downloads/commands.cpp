/*
 * Binds the page's download commands to the code that carries them out. download_media registers a
 * control channel, starts run_download_task on a worker thread and answers at once; the pause and
 * cancel commands reach that thread through the same registry. The registry and the yt-dlp updater
 * live as app state and are made when first needed. What becomes of a download comes back as
 * events, not as the command's answer.
 */
#include "downloads/commands.h"

#include "core/endpoints.h"
#include "downloads/active_downloads.h"
#include "downloads/download_task.h"
#include "downloads/logger.h"
#include "downloads/ytdlp_update.h"
#include "platform/spawn.h"
#include "tools/tool_finders.h"

#include <cstdlib>

namespace kemra::downloads {

namespace {

using shell::CommandContext;

// Under test automation the release hosts are loopback fakes whose
// authority the test names.
constexpr const char* TEST_RELEASES_CA_VARIABLE = "KEMRA_TEST_RELEASES_CA";

std::shared_ptr<ActiveDownloads> registry(shell::AppHandle& app)
{
    if (auto found = app.state<ActiveDownloads>())
        return found;
    // Made on first use; should two calls race, the one registered first wins.
    app.manage(std::make_shared<ActiveDownloads>());
    // Looked up again rather than returning the object just made, which may have lost the race.
    return app.state<ActiveDownloads>();
}

DownloadEnvironment environment_of(shell::AppHandle& app, std::stop_token stop)
{
    DownloadEnvironment environment;
    // The callback borrows the app, so the app must outlive the download's thread. Its result is
    // dropped: an event that could not be sent does not stop a transfer.
    environment.emit = [&app](const DownloadEvent& event) { (void)app.emit(DOWNLOAD_EVENT, event.to_json()); };
    environment.find_ytdlp = [] { return tools::find_ytdlp(); };
    environment.resolve_ffmpeg = [] { return tools::resolve_ffmpeg_path(); };
    environment.child_environment = platform::environment_without_proxy_credentials();
    environment.stop = std::move(stop);
    return environment;
}

Result<Json> download_media(CommandContext& ctx)
{
    auto object = KEMRA_TRY(ctx.args().required<Json>("request"));
    auto request = DownloadRequest::from_json(object);
    if (!request)
        return Error::format(fmt::runtime(shell::texts::INVALID_ARGS), "request", ctx.command(), request.error().message);
    auto& app = ctx.app();
    logger()->debug("[Downloader] download_media called for title={} to={} resume={}", request.value().title,
        request.value().save_path, object.contains("resume") && !object["resume"].is_null() ? (request.value().resume ? "true" : "false") : "(absent)");
    auto downloads = registry(app);
    auto control = downloads->register_download(request.value().id);
    // A plain pointer is enough: the registry joins its workers in its destructor, before its
    // members go. A shared_ptr held by the worker could make the worker the last owner, and the
    // registry would then join the thread it is running on.
    auto* registry_ptr = downloads.get();
    // std::function needs a copyable callable, so the unique receiver is moved into a shared_ptr.
    downloads->start([&app, registry_ptr, request = request.release_value(), control = std::shared_ptr<ControlReceiver>(std::move(control))](
                         std::stop_token stop) mutable {
        auto environment = environment_of(app, std::move(stop));
        run_download_task(environment, *registry_ptr, request, std::move(control));
    });
    return Json(nullptr);
}

Result<Json> send_control(CommandContext& ctx, ControlValue value, const char* log_line)
{
    auto id = KEMRA_TRY(ctx.args().required<std::string>("id"));
    logger()->debug("{}{}", log_line, id);
    if (!registry(ctx.app())->send(id, value))
        return Error { DOWNLOAD_NOT_FOUND };
    return Json(nullptr);
}

Result<Json> delete_download_file(CommandContext& ctx)
{
    auto path = KEMRA_TRY(ctx.args().required<std::string>("path"));
    logger()->debug("[Downloader] delete_download_file called for path={}", path);
    // Answers success whatever was there: unlink failures are not reported back.
    delete_download_files(path);
    return Json(nullptr);
}

Result<Json> info(CommandContext&)
{
    return ytdlp_info(tools::find_ytdlp(), platform::environment_without_proxy_credentials());
}

Result<Json> update(CommandContext& ctx)
{
    auto& app = ctx.app();
    const auto& endpoints = endpoints_or_built_in(app.state<Endpoints>());
    UpdateConfig config;
    config.target_folder = app.paths().data / platform::USER_TOOLS_FOLDER;
    config.api_base = endpoints.url(Endpoint::YtdlpApi);
    config.download_base = endpoints.url(Endpoint::YtdlpReleases);
    const char* automation = std::getenv(TEST_AUTOMATION_VARIABLE);
    const char* ca = std::getenv(TEST_RELEASES_CA_VARIABLE);
    // The named CA counts only when the automation variable is exactly "1"; otherwise
    // config.ca_file keeps its default.
    if (automation && std::string_view(automation) == "1" && ca)
        config.ca_file = ca;
    config.child_environment = platform::environment_without_proxy_credentials();
    // One updater is kept for the app, so each update command goes to the same object.
    if (!app.state<YtdlpUpdater>())
        app.manage(std::make_shared<YtdlpUpdater>());
    return app.state<YtdlpUpdater>()->update(config);
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "download_media", download_media },
        { "pause_download", [](CommandContext& ctx) { return send_control(ctx, ControlValue::Pause, "[Downloader] pause_download called for id="); } },
        { "cancel_download", [](CommandContext& ctx) { return send_control(ctx, ControlValue::Cancel, "[Downloader] cancel_download called for id="); } },
        { "delete_download_file", delete_download_file },
        { "ytdlp_info", info },
        { "update_ytdlp", update },
    };
}

}
