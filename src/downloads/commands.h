#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::downloads {

// The download commands (download_media, pause_download, cancel_download,
// delete_download_file) and yt-dlp's (ytdlp_info, update_ytdlp).
std::vector<shell::CommandBinding> commands();

}
