#pragma once

#include "core/result.h"
#include "shell/assets.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace kemra::local_lib {

// The app scheme's read-only route for the local library's images (posters
// and fanart beside the video files): "/local-image?path=<encoded path>".
inline constexpr std::string_view LOCAL_IMAGE_ROUTE = "/local-image";

// The key of the app key-value store that holds the library's folders.
inline constexpr std::string_view LOCAL_FOLDERS_KEY = "kemra.library.local.folders.v1";

// The folders of the stored folder list: a JSON array of {path, type}
// objects or plain path texts; anything else, or a path that is not
// absolute, is left out.
std::vector<std::filesystem::path> local_folders_from_json(std::string_view text);

// The file a route query names, resolved: a .jpg, .png or .webp file (any
// letter case) that lies under one of `folders`, also after following links.
Result<std::filesystem::path> local_image_file(std::string_view query, const std::vector<std::filesystem::path>& folders);

// The route's answer: the image, 403 for a path it may not serve, 404 for a
// file that is not there.
shell::AssetResponse local_image_response(std::string_view query, const std::vector<std::filesystem::path>& folders);

}
