/*
 * Builds the services' shared objects, hands them to the application and registers the page's
 * commands on them. The order matters: the dialogs are settled first, then the objects are given
 * to `app.manage`, and only then are the platform's pointers moved into the registrations. The
 * file scope is shared by the dialog, file and opener commands, so they judge paths by the same
 * folders.
 */
#include "services/platform_services.h"

#include "platform/credential_vault.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "services/fs_scope.h"
#include "net/public_address.h"
#include "services/http_state.h"
#include "services/kept_folders.h"
#include "services/preset_dialogs.h"
#include "services/service_set.h"
#include "services/sql/sql_state.h"
#include "shell/app_handle.h"

namespace kemra::shell {

void register_platform_services(Dispatcher& dispatcher, AppHandle& app, PlatformServices platform)
{
    const auto& paths = app.paths();
    // Without a data folder there is no place for the list, so the scope gets a null pointer in
    // place of kept folders.
    auto kept = paths.data.empty()
        ? nullptr
        : std::make_shared<services::KeptFolders>(paths.data_file(platform::KEPT_FOLDERS_FILE));
    auto scope = std::make_shared<services::FsScope>(
        std::vector<std::filesystem::path> { paths.data, paths.cache, paths.logs, paths.config }, std::move(kept));
    std::shared_ptr<services::PresetDialogs> preset;
    if (platform.preset_dialog_answers) {
        // The wrapper takes over the real dialogs and then stands in their place, so whatever uses
        // `platform.dialogs` below gets the wrapper.
        preset = std::make_shared<services::PresetDialogs>(std::move(platform.dialogs), app.main_thread());
        platform.dialogs = preset;
    }
    auto sql = std::make_shared<services::sql::SqlState>(paths.data);
    auto http = std::make_shared<services::HttpState>(app.state<net::ProxySource>(),
        net::parse_public_exceptions(platform.public_test_hosts));
    app.manage(scope);
    app.manage(sql);
    app.manage(http);
    app.manage(platform.vault);
    // The quit guard asks its question through the same dialogs.
    app.manage(platform.dialogs);
    app.manage(platform.opener);

    // `platform.dialogs` is empty after this move, which is why it was handed to `app.manage`
    // earlier; the same goes for the opener and the vault below.
    services::register_dialog_service(dispatcher, std::move(platform.dialogs), scope);
    if (preset)
        services::register_dialog_test_command(dispatcher, std::move(preset));
    services::register_fs_service(dispatcher, scope);
    services::register_sql_service(dispatcher, sql);
    services::register_http_service(dispatcher, http);
    services::register_opener_service(dispatcher, std::move(platform.opener), scope);
    services::register_process_service(dispatcher);
    services::register_credentials_service(dispatcher, std::move(platform.vault));
}

}
