/*
 * Declares the entry points through which the page's services add their commands to the
 * dispatcher, each given the state or platform layer it works on. Forward declarations are enough
 * here, because a shared_ptr parameter does not need the complete type.
 */
#pragma once

#include <memory>

namespace kemra::shell {
class AppHandle;
class Dispatcher;
}

namespace kemra::platform {
class CredentialVault;
class Dialogs;
class Opener;
}

namespace kemra::services {

namespace sql {
class SqlState;
}
class FsScope;
class HttpState;
class PresetDialogs;

// One register function per service; register_platform_services calls them all.
void register_sql_service(shell::Dispatcher& dispatcher, std::shared_ptr<sql::SqlState> state);
void register_http_service(shell::Dispatcher& dispatcher, std::shared_ptr<HttpState> state);
void register_fs_service(shell::Dispatcher& dispatcher, std::shared_ptr<FsScope> scope);
void register_dialog_service(
    shell::Dispatcher& dispatcher, std::shared_ptr<platform::Dialogs> dialogs, std::shared_ptr<FsScope> scope);
// Test automation only: the command that answers the next file or folder
// dialog ahead.
void register_dialog_test_command(shell::Dispatcher& dispatcher, std::shared_ptr<PresetDialogs> dialogs);
void register_opener_service(
    shell::Dispatcher& dispatcher, std::shared_ptr<platform::Opener> opener, std::shared_ptr<FsScope> scope);
// Takes no state: its handlers reach the app through the command context, and a requested restart
// is kept in the process-wide plan of relaunch.cpp.
void register_process_service(shell::Dispatcher& dispatcher);
void register_credentials_service(shell::Dispatcher& dispatcher, std::shared_ptr<platform::CredentialVault> vault);

}
