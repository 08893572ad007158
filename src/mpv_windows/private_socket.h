#pragma once

#include "core/result.h"
#include "core/unique_fd.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

// The rules every mpv control socket follows: it lives in a folder only this
// user may enter, and a connection counts only when the process at the other
// end is the mpv we started, running as this user.
namespace kemra::mpv_windows {

// A real folder (no link) of this user that nobody else may enter.
bool is_private_folder(const std::filesystem::path& folder);

// "kemra" under the runtime folder when it is (or can be made) private, else
// a fresh folder only we can use; none when not even that can be made.
std::optional<std::filesystem::path> choose_socket_folder(const std::filesystem::path& runtime_folder);

// One connection attempt to the Unix socket at `path`.
Result<UniqueFd> open_socket(const std::filesystem::path& path);

// The peer of the connected socket runs as this user in process `expected_peer`.
Result<void> check_peer(int socket, pid_t expected_peer);

// Writes all bytes; a closed peer is a failed write, never SIGPIPE.
bool send_all(int socket, std::string_view bytes);

}
