#pragma once

#include "core/result.h"

#include <cstddef>
#include <string_view>

namespace kemra::mpv_core {

// Longer addresses are refused before they reach a player: no stream needs
// one, and each would be one huge line on a player's command socket.
inline constexpr std::size_t MAX_ADDRESS_BYTES = 64 * 1024;

// Addresses the player may open: streams a channel can use (http, https,
// rtmp, rtmps, rtsp, udp, rtp) and local files (an absolute path, a file
// URL, or "appending://" and an absolute path for a file still growing).
// Everything else, mpv's own protocols that read memory, run filters or
// outside programs among them, is refused, and so is an address longer than
// MAX_ADDRESS_BYTES.
Result<void> check_stream_address(std::string_view address);

// Subtitle tracks: http, https and local files.
Result<void> check_subtitle_address(std::string_view address);

}
