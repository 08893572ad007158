/*
 * Answers the page's requests for the application's name, version and identifier, and for the path
 * of a directory it asks for by name.
 */
#include "platform/paths.h"
#include "shell/services/service_registration.h"

namespace kemra::shell {

void register_app_service(Dispatcher& dispatcher)
{
    add_service(dispatcher, "plugin:app|name", RunMode::Sync, [](CommandContext&) -> Result<Json> { return APP_NAME; });
    add_service(dispatcher, "plugin:app|version", RunMode::Sync,
        [](CommandContext&) -> Result<Json> { return APP_VERSION; });
    add_service(dispatcher, "plugin:app|identifier", RunMode::Sync,
        [](CommandContext&) -> Result<Json> { return std::string(platform::APP_IDENTIFIER); });
}

void register_path_service(Dispatcher& dispatcher)
{
    add_service(dispatcher, "plugin:path|resolve_directory", RunMode::Sync, [](CommandContext& ctx) -> Result<Json> {
        auto name = KEMRA_TRY(ctx.args().required<std::string>("directory"));
        auto folder = ctx.app().paths().directory(name);
        // A name that paths() has no folder for is answered with an error that repeats it, so the
        // page never gets an empty path.
        if (!folder)
            return Error::format("Unknown directory `{}`", name);
        return folder->string();
    });
}

}
