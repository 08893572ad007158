#pragma once

#include <memory>

namespace kemra::platform {
class CredentialVault;
class Dialogs;
class Opener;
}

namespace kemra::shell {

class AppHandle;
class Dispatcher;

// The platform layers the services stand on; tests put fakes in.
struct PlatformServices {
    std::shared_ptr<platform::Dialogs> dialogs;
    std::shared_ptr<platform::Opener> opener;
    std::shared_ptr<platform::CredentialVault> vault;
    // Test automation only: a test may answer the next file or folder dialog
    // ahead, through a command that exists only then.
    bool preset_dialog_answers { false };
    // Test automation only: "host:port" entries that count as public addresses
    // for the page's public-only requests (loopback fakes of outside sites).
    std::string public_test_hosts;
};

// Registers the page's platform services: sql, http, fs, dialog, opener,
// process and credentials. Also manages the credential vault and the file
// scope as states, for native code that needs them. The folders the user
// chose in a dialog in earlier runs join the scope here.
void register_platform_services(Dispatcher& dispatcher, AppHandle& app, PlatformServices platform);

// The same with the desktop's layers: GTK dialogs on the main window, the
// Secret Service vault and xdg-open.
void register_platform_services(Dispatcher& dispatcher, AppHandle& app, bool test_automation);

}
