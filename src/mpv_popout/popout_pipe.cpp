/*
 * Connects to mpv's IPC socket and feeds it JSON command lines from a bounded queue. Callers just
 * queue; one thread writes and another drains replies, so neither a slow mpv nor its unread output
 * holds up a caller.
 */
#include "mpv_popout/popout_pipe.h"

#include "mpv_windows/private_socket.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace kemra::mpv_popout {

namespace {
constexpr std::size_t DRAIN_BUFFER_BYTES = 4096;
}

std::string popout_command_line(std::string_view name, const std::vector<Json>& arguments)
{
    Json command = Json::array({ name });
    for (const auto& argument : arguments)
        command.push_back(argument);
    return Json { { "command", std::move(command) } }.dump();
}

PopoutPipe::PopoutPipe(UniqueFd socket)
    : m_socket(std::move(socket))
{
    m_writer = std::thread([this] {
        while (auto line = m_queue.receive()) {
            line->push_back('\n');
            // A line that cannot be written is dropped; later ones still go.
            (void)mpv_windows::send_all(m_socket.get(), *line);
        }
    });
    // Replies nobody reads would fill the socket's buffers and could stop mpv from taking
    // commands. End of stream or an error ends the thread.
    m_reader = std::thread([this] {
        std::array<char, DRAIN_BUFFER_BYTES> buffer {};
        for (;;) {
            ssize_t got = ::recv(m_socket.get(), buffer.data(), buffer.size(), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
        }
    });
}

PopoutPipe::~PopoutPipe()
{
    // Closing the queue ends the writer's wait, and the shutdown wakes a blocked recv or send.
    // Both joins must finish before the members the threads use are destroyed.
    m_queue.close();
    ::shutdown(m_socket.get(), SHUT_RDWR);
    m_writer.join();
    m_reader.join();
}

mpv_windows::WriterChannel::SendResult PopoutPipe::send(std::string line)
{
    return m_queue.try_send(std::move(line));
}

mpv_windows::WriterChannel::SendResult PopoutPipe::command(std::string_view name, const std::vector<Json>& arguments)
{
    return send(popout_command_line(name, arguments));
}

Result<std::shared_ptr<PopoutPipe>> open_popout_pipe(
    const std::filesystem::path& socket, pid_t expected_peer, int attempts, std::chrono::milliseconds interval)
{
    Error last { "no attempt" };
    for (int attempt = 0; attempt < std::max(1, attempts); ++attempt) {
        auto opened = mpv_windows::open_socket(socket);
        if (opened) {
            auto fd = opened.release_value();
            // A wrong peer ends the attempts at once; just a failed connection is retried.
            if (auto peer = mpv_windows::check_peer(fd.get(), expected_peer); !peer)
                return peer.release_error();
            return std::make_shared<PopoutPipe>(std::move(fd));
        }
        last = opened.release_error();
        std::this_thread::sleep_for(interval);
    }
    return last;
}

}
