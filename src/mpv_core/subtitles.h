#pragma once

#include "core/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::mpv_core {

inline constexpr std::string_view SUBTITLE_FOLDER_NAME = "kemra-jellyfin-subs";

// The folder downloaded subtitles go to: private to the user (mode 0700) under
// the runtime folder; fails when it is not a folder of ours.
Result<std::filesystem::path> subtitle_temp_folder(shell::AppHandle& app);

// A Jellyfin subtitle address is downloaded into the folder, without its
// WebVTT region markup, and the local file's path answered; any other path,
// and every failure, answers the path it was given.
std::string download_jellyfin_subtitle(shell::AppHandle& app, const std::string& path);

// "jf-<pid>-<hash>.<ext>": the name a download of that address gets.
std::string subtitle_file_name(std::string_view url, unsigned long pid);
// ".srt" for ".../Stream.SRT?x=1"; ".vtt" when there is no 2-5 letter or digit extension.
std::string subtitle_extension(std::string_view url);

std::string clean_subtitle_text(std::string_view bytes);
std::vector<std::string> strip_region_settings(std::string_view settings);

// True only for a file this program downloaded into its subtitle folder, the
// only files the removal of a track may delete.
bool is_own_temp_subtitle(shell::AppHandle& app, const std::string& path);

}
