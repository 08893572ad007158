#pragma once

#include "core/json.h"
#include "core/result.h"
#include "core/unique_fd.h"
#include "mpv_windows/ipc_channel.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kemra::mpv_popout {

inline constexpr std::size_t POPOUT_QUEUE_CAPACITY = 32;

// One command line: {"command":[name, args...]}, compact, without its line
// feed and without a request id (nothing is ever answered).
std::string popout_command_line(std::string_view name, const std::vector<Json>& arguments);

// The pop-out's one-way command channel: a writer that sends queued lines in
// order and a reader that throws away whatever mpv writes back. Dropping the
// last owner closes both and waits for them.
class PopoutPipe {
public:
    explicit PopoutPipe(UniqueFd socket);
    ~PopoutPipe();
    PopoutPipe(const PopoutPipe&) = delete;
    PopoutPipe& operator=(const PopoutPipe&) = delete;

    // Never waits: a full queue (mpv has stopped reading) refuses the line.
    mpv_windows::WriterChannel::SendResult send(std::string line);
    mpv_windows::WriterChannel::SendResult command(std::string_view name, const std::vector<Json>& arguments);

private:
    UniqueFd m_socket;
    mpv_windows::WriterChannel m_queue { POPOUT_QUEUE_CAPACITY };
    std::thread m_writer;
    std::thread m_reader;
};

// Up to `attempts` connections to the socket, `interval` apart, each checked
// to end in process `expected_peer`; the last failure when none succeeds.
Result<std::shared_ptr<PopoutPipe>> open_popout_pipe(
    const std::filesystem::path& socket, pid_t expected_peer, int attempts, std::chrono::milliseconds interval);

}
