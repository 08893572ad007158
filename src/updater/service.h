#pragma once

namespace kemra::shell {
class AppHandle;
class Dispatcher;
}

namespace kemra::updater {

// The setting that names another update key than the build's; null or
// missing means the build's.
inline constexpr const char* PUBLIC_KEY_SETTING = "updatePublicKey";

// The page's updater service, "plugin:updater|check", "|download" and
// "|install", over the release feed of the endpoint table and the update key
// of the settings or the build. The running executable's path is read here,
// at start-up, before anything can replace the file.
void register_updater_service(shell::Dispatcher& dispatcher, shell::AppHandle& app);

}
