#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace kemra::shell {
class AppHandle;
class ChildWebView;
}

namespace kemra::jellyfin_web {

std::shared_ptr<spdlog::logger> logger();

// The embedded Jellyfin view, when one is open.
std::shared_ptr<shell::ChildWebView> embed_view(shell::AppHandle& app);

// Gives the main window's page the keyboard focus; a refusal is ignored.
void focus_main_window(shell::AppHandle& app);

}
