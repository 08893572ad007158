#pragma once

#include "core/result.h"
#include "shell/dispatcher.h"

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kemra::platform {
class Opener;
}

namespace kemra::openers {

// Asks the desktop's file manager (org.freedesktop.FileManager1) to show a
// file selected in its folder; `uri` is a file: URI.
Result<void> show_items(GDBusConnection* connection, const std::string& uri);

// The file selected in a file-manager window; without a file manager on the
// bus, its folder opened by the desktop's default handler. Only absolute paths.
Result<void> open_file_location(const std::string& path, GDBusConnection* connection, platform::Opener& opener);

// Creates the log folder when needed and opens it.
Result<void> open_log_folder(const std::filesystem::path& logs, platform::Opener& opener);

// An http or https address in the default browser.
Result<void> open_external_url(const std::string& url, platform::Opener& opener);

std::vector<shell::CommandBinding> commands();

}
