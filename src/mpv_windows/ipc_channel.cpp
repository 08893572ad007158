/*
 * Exchanges JSON lines with mpv over its Unix socket. A request is entered in the pending map,
 * then queued; the writer thread sends it, and the reader thread matches the reply by id and
 * fulfils the future its caller is blocked on. Event lines go through the translator to the page
 * instead. The writer channel's address marks which pending requests belong to which connection,
 * so one connection's end fails its own requests only. A blocking request must not be made on the
 * reader thread, which is the thread that delivers the replies.
 */
#include "mpv_windows/ipc_channel.h"

#include "core/log.h"
#include "mpv_core/player_events.h"
#include "mpv_windows/logger.h"
#include "mpv_windows/mpv_response.h"
#include "mpv_windows/private_socket.h"
#include "mpv_windows/sidecar_events.h"
#include "shell/app_handle.h"

#include <simdjson.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kemra::mpv_windows {

namespace {

// Size of one read, not a limit on a line: a longer line is pieced together over several reads.
constexpr std::size_t READ_BUFFER_BYTES = 8 * 1024;
constexpr std::string_view CONNECT_FAILED = "Failed to connect to named pipe: ";

}

WriterChannel::WriterChannel(std::size_t capacity)
    : m_capacity(capacity)
{
}

WriterChannel::SendResult WriterChannel::try_send(std::string line)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return SendResult::Closed;
    // Checked under the same lock as the push, so concurrent senders cannot exceed the capacity:
    // with 32 lines waiting, the 33rd is refused.
    if (m_lines.size() >= m_capacity)
        return SendResult::Full;
    m_lines.push_back(std::move(line));
    m_changed.notify_all();
    return SendResult::Sent;
}

std::optional<std::string> WriterChannel::receive()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || !m_lines.empty(); });
    // Closing wins over waiting lines, so the writer thread ends at once rather than draining the
    // queue.
    if (m_closed)
        return std::nullopt;
    auto line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

void WriterChannel::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_lines.clear();
    m_changed.notify_all();
}

bool WriterChannel::closed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

// Ids must be unique: reusing a waiting id would destroy the earlier promise, and get() on its
// future would then throw.
std::future<Result<Json>> PendingRequests::insert(std::uint64_t id, const WriterChannel* channel)
{
    std::lock_guard lock(m_mutex);
    auto& entry = m_entries[id];
    entry = Entry { {}, channel };
    return entry.slot.get_future();
}

bool PendingRequests::complete(std::uint64_t id, Result<Json> reply)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return false;
    // The slot is filled before the lock is released. A caller whose remove() finds no entry can
    // therefore rely on its future being ready.
    found->second.slot.set_value(std::move(reply));
    m_entries.erase(found);
    return true;
}

// Drops the promise unanswered, so the caller must not call get() on that future after a true
// result.
bool PendingRequests::remove(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    return m_entries.erase(id) > 0;
}

// The channel pointer is only compared, never followed. Requests made on another connection stay
// in the map.
void PendingRequests::fail_all(const WriterChannel* channel, std::string_view text)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.channel != channel) {
            ++it;
            continue;
        }
        it->second.slot.set_value(Error { std::string(text) });
        it = m_entries.erase(it);
    }
}

std::size_t PendingRequests::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

IpcConnection::IpcConnection(Parts parts)
    : m_parts(std::move(parts))
{
    // The threads start in the body, once every member they use is in place.
    m_writer = std::thread([this] { write_loop(); });
    m_reader = std::thread([this] { read_loop(); });
}

IpcConnection::~IpcConnection()
{
    close();
}

void IpcConnection::close()
{
    // The flag is set before the shutdown wakes the reader, or the reader would report a
    // deliberate close as a loss. The shutdown ends a blocked recv or send and closing the channel
    // ends a blocked receive(); without both, the joins could wait forever. A later call, such as
    // the destructor's, finds nothing left to join.
    m_closing = true;
    ::shutdown(m_parts.socket.get(), SHUT_RDWR);
    m_parts.writer->close();
    if (m_writer.joinable())
        m_writer.join();
    if (m_reader.joinable())
        m_reader.join();
}

void IpcConnection::write_loop()
{
    while (auto line = m_parts.writer->receive()) {
        line->push_back('\n');
        // A failed write is not reported here: the request then times out or
        // fails when the reader sees the connection end.
        (void)send_all(m_parts.socket.get(), *line);
    }
}

// Splits the byte stream into lines and handles each in order. The text after the last line feed
// stays in `line` for the next read: `{"a":1}\n{"b"` gives one full line and leaves `{"b"` waiting
// for its rest.
void IpcConnection::read_loop()
{
    SidecarEventTranslator translator(
        [this](std::string_view event, const Json& payload) {
            if (!m_closing)
                m_parts.emit(event, payload);
        },
        [writer = m_parts.writer](std::string line) { (void)writer->try_send(std::move(line)); });
    // Sends through try_send, which never waits, so a full queue cannot stall the reader; a
    // refused line is dropped.
    std::string line;
    std::array<char, READ_BUFFER_BYTES> buffer {};
    bool lost = false;
    while (!lost) {
        ssize_t got = ::recv(m_parts.socket.get(), buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        while (!chunk.empty()) {
            auto end = chunk.find('\n');
            line.append(chunk.substr(0, end));
            if (end == std::string_view::npos)
                break;
            chunk.remove_prefix(end + 1);
            // Checked on the whole line, because a read may end in the middle of a multi-byte
            // character. Invalid text ends the loop and counts as a lost connection.
            if (!simdjson::validate_utf8(line.data(), line.size())) {
                lost = true;
                break;
            }
            if (auto parsed = parse_mpv_response(line)) {
                if (auto* reply = std::get_if<MpvReply>(&*parsed)) {
                    // A reply without an error text counts as success, and one without data
                    // answers with null. An id nobody waits for is ignored.
                    if (!reply->error || *reply->error == "success")
                        m_parts.pending->complete(reply->request_id, reply->data.value_or(Json()));
                    else
                        m_parts.pending->complete(reply->request_id, Error { *reply->error });
                } else {
                    translator.handle(std::get<MpvEvent>(*parsed));
                }
            }
            line.clear();
        }
    }
    bool on_purpose = m_closing;
    if (!on_purpose) {
        logger()->warn("[MPV] IPC connection lost");
        m_parts.emit(MPV_ERROR_EVENT, std::string(CONNECTION_LOST));
        if (m_parts.on_lost)
            m_parts.on_lost(m_parts.writer.get());
    }
    // The channel closes before the requests fail. A request entered after fail_all then finds the
    // channel closed and removes itself; in the opposite order it could be queued unseen and wait
    // for its full timeout.
    m_parts.writer->close();
    m_parts.pending->fail_all(m_parts.writer.get(), REPLY_DROPPED);
}

std::filesystem::path sidecar_socket_path(MpvState& state, const std::filesystem::path& runtime_folder, pid_t host)
{
    // The check and the choice share one lock, so concurrent callers get the same folder. A folder
    // that has gone or is no longer private is replaced; host 4242 gives "mpv-socket-4242".
    auto folder = state.socket_folder.with([&](std::optional<std::filesystem::path>& chosen) {
        if (!chosen || !is_private_folder(*chosen))
            chosen = choose_socket_folder(runtime_folder);
        return chosen.value_or(std::filesystem::temp_directory_path());
    });
    return folder / ("mpv-socket-" + std::to_string(host));
}

Result<void> connect_sidecar_ipc(
    MpvState& state, EmitEvent emit, const std::filesystem::path& socket_path, pid_t expected_peer)
{
    Result<UniqueFd> opened = Error { "no attempt" };
    // At least one attempt is made even when the setting is 0. The pause comes only between
    // attempts: 6 attempts 500 ms apart sleep 5 times, 2.5 s in all.
    for (int attempt = 0; attempt < std::max(1, state.timings.connect_attempts); ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(state.timings.connect_interval);
        opened = open_socket(socket_path);
        if (opened)
            break;
    }
    if (!opened)
        return Error::format("{}{}", CONNECT_FAILED, opened.error().message);
    auto socket = opened.release_value();
    if (auto peer = check_peer(socket.get(), expected_peer); !peer)
        return Error::format("{}{}", CONNECT_FAILED, peer.error().message);

    // An earlier connection to the same mpv would deliver every event a second time.
    if (auto earlier = state.connection.take())
        earlier->close();

    // A closed channel cannot be reopened, so each connection gets a new one.
    auto writer = std::make_shared<WriterChannel>();
    state.ipc_writer.set(writer);
    // Compares channels so that an old reader ending late cannot clear a newer connection's
    // writer. It holds `state` by reference, which works because the state's destructor closes the
    // connection and joins its threads first.
    auto on_lost = [&state](const WriterChannel* channel) {
        // Later requests answer "IPC not connected" at once instead of waiting.
        state.ipc_writer.with([&](std::shared_ptr<WriterChannel>& current) {
            if (current.get() == channel)
                current.reset();
        });
    };
    state.connection.set(std::make_shared<IpcConnection>(
        IpcConnection::Parts { std::move(socket), writer, state.pending_requests, emit, on_lost }));

    // Must follow the connection, whose threads send these requests and deliver the answers.
    // Observation ids count from 1. Each request blocks until answered or timed out, and a failed
    // one only costs that property's updates.
    for (std::size_t i = 0; i < std::size(OBSERVED_PROPERTIES); ++i) {
        auto registered = sidecar_ipc_request(
            state, "observe_property", { Json(static_cast<std::uint64_t>(i + 1)), Json(OBSERVED_PROPERTIES[i]) });
        if (!registered)
            logger()->warn("[MPV] observe_property {} failed: {}", OBSERVED_PROPERTIES[i], registered.error().message);
    }
    emit(mpv_core::events::READY, true);
    return {};
}

Result<void> connect_sidecar_ipc(shell::AppHandle& app, MpvState& state, const std::filesystem::path& socket)
{
    // The stored pid is what the peer is checked against, so it must be set before this call.
    return connect_sidecar_ipc(state, app_emitter(app), socket, state.pid.get());
}

Result<Json> sidecar_ipc_request(MpvState& state, std::string_view command, const std::vector<Json>& arguments)
{
    // Incremented before use, so the first id is 1.
    std::uint64_t id = state.request_counter.with([](std::uint64_t& counter) { return ++counter; });
    auto writer = state.ipc_writer.get();
    if (!writer)
        return Error { std::string(IPC_NOT_CONNECTED) };
    Json line_command = Json::array({ command });
    for (const auto& argument : arguments)
        line_command.push_back(argument);
    // For example `{"command":["set_property","pause",true],"request_id":7}`; the writer thread
    // adds the line feed.
    std::string line = Json { { "command", std::move(line_command) }, { "request_id", id } }.dump();

    // Entered before sending, since the reply could otherwise arrive while no entry exists and be
    // discarded.
    auto reply = state.pending_requests->insert(id, writer.get());
    if (auto sent = writer->try_send(std::move(line)); sent != WriterChannel::SendResult::Sent) {
        state.pending_requests->remove(id);
        return Error { std::string(sent == WriterChannel::SendResult::Full ? PLAYER_NOT_ANSWERING : WRITER_CLOSED) };
    }
    if (reply.wait_for(state.timings.request_timeout) != std::future_status::ready) {
        // Answered or timed out, never both: the reader answers under the same lock.
        if (state.pending_requests->remove(id))
            return Error { std::string(REQUEST_TIMEOUT) };
    }
    return reply.get();
}

void disconnect_sidecar_ipc(MpvState& state)
{
    // The writer goes first so that new requests are refused while close() joins the threads.
    // Requests already waiting are failed by the ending reader.
    state.ipc_writer.set(nullptr);
    if (auto connection = state.connection.take())
        connection->close();
}

// Holds the app by reference, so the app must outlive every connection or monitor using this
// emitter.
EmitEvent app_emitter(shell::AppHandle& app)
{
    return [&app](std::string_view event, const Json& payload) { (void)app.emit(event, payload); };
}

}
