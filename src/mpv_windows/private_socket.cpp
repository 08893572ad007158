/*
 * Finds a private folder for the control socket, connects to it, confirms who is at the other end
 * and writes to it. System failures come back as values, not exceptions.
 */
#include "mpv_windows/private_socket.h"

#include "core/log.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kemra::mpv_windows {

bool is_private_folder(const std::filesystem::path& folder)
{
    struct stat info {};
    // lstat looks at a link itself, so a link to a private folder is refused too. Mode 0700 passes
    // the mask; 0750 leaves 050 and fails.
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<std::filesystem::path> choose_socket_folder(const std::filesystem::path& runtime_folder)
{
    auto wanted = runtime_folder / "kemra";
    if (!runtime_folder.empty()) {
        ::mkdir(runtime_folder.c_str(), 0700);
        ::mkdir(wanted.c_str(), 0700);
        // The mkdir results are ignored because the folder may already exist; this check alone
        // decides whether it is used.
        if (is_private_folder(wanted))
            return wanted;
        log::logger("kemra::mpv_windows")
            ->warn("[MPV] {} is not a private folder of this user; using a new one", wanted.string());
    }
    // Someone else's or a link: a fresh folder only we can use.
    auto base = !runtime_folder.empty() && is_private_folder(runtime_folder) ? runtime_folder
                                                                             : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kemra-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place and creates the folder with
    // mode 0700, so `pattern` is the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return std::filesystem::path(pattern);
}

Result<UniqueFd> open_socket(const std::filesystem::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    // Equal length is refused as well, because the copy below includes the terminating zero.
    if (text.size() >= sizeof address.sun_path)
        return Error { "socket path too long" };
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return Error { std::strerror(errno) };
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Error { std::strerror(errno) };
    return socket;
}

Result<void> check_peer(int socket, pid_t expected_peer)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, so they don't depend on anything the peer sends.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return Error { std::strerror(errno) };
    if (peer.uid != ::geteuid() || peer.pid != expected_peer)
        return Error::format("the socket belongs to another process (pid {}, uid {})", peer.pid, peer.uid);
    return {};
}

// A stream socket may accept only part: if 4 of 10 bytes go out, the next round sends the other 6.
// Interrupted calls are repeated, and empty input succeeds without a call.
bool send_all(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}
