#pragma once

#include <optional>
#include <string>
#include <string_view>

// Turns the player's raw diagnostics into the short messages the page shows.
// The 401, 403 and 404 texts are shared by both functions so the page can treat
// an HTTP error from the log and an end-of-file error alike.
namespace kemra::mpv_error_parse {

inline constexpr std::string_view MESSAGE_401 = "Access Denied (401): Authentication required";
inline constexpr std::string_view MESSAGE_403 = "Access Denied (403): Stream blocked by server";
inline constexpr std::string_view MESSAGE_404 = "Stream Not Found (404)";
inline constexpr std::string_view MESSAGE_INVALID_CONTENT = "Stream Unavailable: Server returned invalid content";
inline constexpr std::string_view MESSAGE_UNKNOWN = "Stream Error: Unknown playback error";

// The message for the first status code from 400 to 599 that follows "http
// error" (any case) in a player log line; none when the line has no such code.
std::optional<std::string> parse_http_error(std::string_view text);

// The message for an end of file with the reason "error"; none for any other reason.
std::optional<std::string> classify_end_file_error(std::string_view reason, std::string_view error_text);

}
