/*
 * Fills in the desktop implementations of dialogs, opener and vault, then hands them to the
 * registration shared by the platforms.
 */
#include "platform/gtk_dialogs.h"
#include "platform/opener.h"
#include "platform/secret_service_vault.h"
#include "services/platform_services.h"
#include "shell/app_handle.h"
#include "shell/gtk/main_window.h"

#include <cstdlib>

namespace kemra::shell {

void register_platform_services(Dispatcher& dispatcher, AppHandle& app, bool test_automation)
{
    PlatformServices platform;
    platform.preset_dialog_answers = test_automation;
    // The variable is read only under test automation; otherwise it has no effect even when set.
    if (const char* hosts = test_automation ? std::getenv("KEMRA_TEST_PUBLIC_HOSTS") : nullptr)
        platform.public_test_hosts = hosts;
    // The window is looked up at each call, and null stands for no window.
    platform.dialogs = std::make_shared<platform::GtkDialogs>([&app]() -> GtkWindow* {
        auto window = std::dynamic_pointer_cast<ShellWindow>(app.main_window());
        return window ? window->gtk_window() : nullptr;
    });
    platform.opener = std::make_shared<platform::XdgOpener>();
    platform.vault = std::make_shared<platform::SecretServiceVault>();
    register_platform_services(dispatcher, app, std::move(platform));
}

}
