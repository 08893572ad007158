#include "jellyfin_web/shell_access.h"

#include "core/log.h"
#include "shell/app_handle.h"
#include "shell/capability.h"
#include "shell/child_web_view.h"
#include "shell/window_control.h"

namespace kemra::jellyfin_web {

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::jellyfin_web");
}

std::shared_ptr<shell::ChildWebView> embed_view(shell::AppHandle& app)
{
    return app.web_view(shell::JELLYFIN_EMBED_LABEL);
}

void focus_main_window(shell::AppHandle& app)
{
    auto main = app.main_window();
    if (!main)
        return;
    // The embed sits inside the main window: the page itself takes the focus back.
    if (auto host = app.state<shell::ChildWebViewHost>())
        (void)host->focus_main();
    else
        (void)main->set_focus();
}

}
