#pragma once

#include "core/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::mpv_popout {

inline constexpr std::string_view POPOUT_WINDOW_TITLE = "KEMRA_POPOUT";

// The parameter text split into lines, each trimmed, without empty lines and
// "#" comments.
std::vector<std::string> split_param_lines(std::string_view text);

// The user's lines with the decoding and output defaults in front: "--hwdec=no"
// when hardware decoding is off in the settings, else "--vo=gpu" (unless the
// user names an output driver) and "--hwdec=auto" (unless the user names a
// decoder). `hwdec_setting` is the stored value; anything but a boolean counts
// as on. Not yet filtered.
std::vector<std::string> popout_user_params(std::string_view custom_params, const std::optional<Json>& hwdec_setting);

// mpv's argument list after the program, in its fixed order. The stream and
// the proxy travel over the socket, never here.
std::vector<std::string> popout_arguments(
    const std::filesystem::path& socket, bool always_on_top, const std::vector<std::string>& user_params);

// The report of popout_get_params_debug from the two stored settings.
Json popout_params_debug(const std::optional<Json>& enabled_setting, const std::optional<Json>& params_setting);

}
