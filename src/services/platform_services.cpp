#include "services/platform_services.h"

#include "platform/credential_vault.h"
#include "services/fs_scope.h"
#include "services/http_state.h"
#include "services/service_set.h"
#include "services/sql/sql_state.h"
#include "shell/app_handle.h"

namespace kemra::shell {

void register_platform_services(Dispatcher& dispatcher, AppHandle& app, PlatformServices platform)
{
    const auto& paths = app.paths();
    auto scope = std::make_shared<services::FsScope>(
        std::vector<std::filesystem::path> { paths.data, paths.cache, paths.logs, paths.config });
    auto sql = std::make_shared<services::sql::SqlState>(paths.data);
    auto http = std::make_shared<services::HttpState>(app.state<net::ProxySource>());
    app.manage(scope);
    app.manage(sql);
    app.manage(http);
    app.manage(platform.vault);

    services::register_dialog_service(dispatcher, std::move(platform.dialogs), scope);
    services::register_fs_service(dispatcher, scope);
    services::register_sql_service(dispatcher, sql);
    services::register_http_service(dispatcher, http);
    services::register_opener_service(dispatcher, std::move(platform.opener), scope);
    services::register_process_service(dispatcher);
    services::register_credentials_service(dispatcher, std::move(platform.vault));
}

}
