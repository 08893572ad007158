/*
 * Keeps a cast session running: the loop reads device messages, and when a read brings nothing it
 * executes queued commands and, once per heartbeat interval, pings the device, polls its status
 * and hands that to the sink. Commands and heartbeats work on the same link and the same session
 * ids; a successful load fills the ids, while a Stop, a transport close, an empty media status or
 * a reconnect after failed heartbeats clears them. The generation number ties a session to the
 * manager's sender slot, so an older session cannot remove a newer one's sender or report casting
 * as over.
 */
#include "cast/session.h"

#include "cast/logger.h"
#include "core/redact.h"
#include "core/unique_fd.h"

#include "dravik/server_name.h"
#include "dravik/tls_stream.h"

#include <fmt/format.h>

#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>

namespace kemra::cast {

namespace {

using Clock = std::chrono::steady_clock;
// Destination of the device-level channel; media requests go to the launched app's transport id
// instead.
constexpr const char* RECEIVER = "receiver-0";

dravik::CastError io_error(int code)
{
    return dravik::CastError::io(dravik::IoError::from_errno(code));
}

// A connect(2) that gives up at `deadline` with ETIMEDOUT.
dravik::Result<UniqueFd> connect_before(const addrinfo& address, Clock::time_point deadline)
{
    // Non-blocking, so that the poll below can bound the wait; a blocking connect would wait as
    // long as the kernel likes.
    UniqueFd socket(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol));
    if (!socket)
        return io_error(errno);
    if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0) {
        // An interrupted connect goes on in the background just like one in progress, so both wait
        // for the socket to become writable.
        if (errno != EINPROGRESS && errno != EINTR)
            return io_error(errno);
        for (;;) {
            // Worked out anew on each turn, so interrupted polls do not extend the wait. It is cut
            // to whole milliseconds: 0.7 ms left counts as 0 and ends in ETIMEDOUT.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return io_error(ETIMEDOUT);
            pollfd wait { socket.get(), POLLOUT, 0 };
            int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return io_error(errno);
            if (ready == 0)
                return io_error(ETIMEDOUT);
            break;
        }
        // A failed connect makes the socket writable too; only SO_ERROR tells it from a successful
        // one.
        int failure = 0;
        socklen_t size = sizeof failure;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0)
            return io_error(errno);
        if (failure != 0)
            return io_error(failure);
    }
    // Non-blocking mode served the connect alone; the caller gets a blocking socket.
    int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return io_error(errno);
    return socket;
}

// Tries the looked-up addresses in order and returns the first connection, or the error of the
// last attempt. The deadline is set before the lookup and shared by all attempts: of 5000 ms, a
// lookup and first address that use up 3000 leave the next one at most 2000.
dravik::Result<UniqueFd> connect_tcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        // For EAI_SYSTEM the cause is in errno; the other codes have a text of their own.
        if (status == EAI_SYSTEM)
            return io_error(errno);
        return dravik::CastError::io(dravik::IoError::custom(
            dravik::IoKind::Other, fmt::format("failed to look up address information: {}", gai_strerror(status))));
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    std::optional<dravik::CastError> last;
    for (addrinfo* address = found; address; address = address->ai_next) {
        auto connected = connect_before(*address, deadline);
        if (connected)
            return connected;
        last = connected.release_error();
    }
    if (!last)
        return dravik::CastError::io(dravik::IoError::custom(dravik::IoKind::InvalidInput, "could not resolve to any addresses"));
    return std::move(*last);
}

void set_read_timeout(DeviceLink& link, std::optional<std::chrono::milliseconds> timeout)
{
    (void)dravik::cast_device_set_read_timeout(link.client, timeout);
}

// The form is chosen at run time, so the compiler cannot check it: it must be a valid format
// string for one text argument.
Error failure(const char* form, const dravik::CastError& error)
{
    return Error { fmt::format(fmt::runtime(form), error.text()) };
}

// Launches the default media receiver, connects to its transport and loads the media there. The
// transport and media ids are dropped first and set again only after the load succeeded, so a
// failure on the way leaves no media session for later commands. The app session id keeps its old
// value until then, which lets a Disconnect still stop the earlier app.
Result<void> load_media(const command::LoadMedia& load, DeviceLink& link, SessionIds& ids, const CastTimings& timings)
{
    logger()->info("[Cast] Load media: url=\"{}\", title=\"{}\", mime_type=\"{}\"", loggable(load.url), loggable(load.title),
        loggable(load.mime_type));
    ids.transport_id.reset();
    ids.media_session_id.reset();

    auto launched = link.client.receiver.receiver_launch_app(dravik::ReceiverApp::default_media_receiver());
    if (!launched) {
        std::string text = launched.error().text();
        // Only an error that looks like a broken connection earns a reconnect, and only one; any
        // other launch error goes straight to the caller.
        if (!is_launch_connection_failure(text))
            return failure("Failed to launch media receiver: {}", launched.error());
        logger()->warn("[Cast] Connection error on launch_app ({}), reconnecting...", loggable(text));
        auto fresh = reconnect_cast_device(link.ip, link.port, timings);
        if (!fresh)
            return fresh.release_error();
        link.client = fresh.release_value();
        // The replacement connection brings its own peer key and the short read timeout set while
        // opening it, so both are dealt with before the second launch.
        pin_peer_key(link);
        set_read_timeout(link, std::nullopt);
        launched = link.client.receiver.receiver_launch_app(dravik::ReceiverApp::default_media_receiver());
        if (!launched)
            return failure("Failed to launch media receiver after reconnect: {}", launched.error());
    }
    const dravik::Application& app = launched.value();
    if (auto connected = link.client.connection.send_connect_to_transport(app.transport_id); !connected)
        return failure("Failed to connect to media receiver: {}", connected.error());

    // A subtitle that contains "live" in any case marks the stream as LIVE: "LIVE now" is folded
    // to "live now" and matches. Only ASCII letters are folded, whatever the locale.
    std::string lowered = load.subtitle;
    for (auto& c : lowered)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    dravik::Media media { load.url,
        lowered.find("live") != std::string::npos ? dravik::MediaStreamType::LIVE : dravik::MediaStreamType::BUFFERED,
        load.mime_type, dravik::GenericMetadata { load.title, load.subtitle, {}, std::nullopt }, std::nullopt };
    auto loaded = link.client.media.media_load(app.transport_id, app.session_id, media);
    if (!loaded)
        return failure("Failed to load media: {}", loaded.error());

    ids.transport_id = app.transport_id;
    ids.app_session_id = app.session_id;
    // A reply without entries still counts as success, but with no media session id, so Play,
    // Pause, Seek and Stop answer NO_MEDIA_SESSION until a later load supplies one.
    if (!loaded.value().empty()) {
        ids.media_session_id = loaded.value().front().media_session_id;
        logger()->info("[Cast] Media loaded. Media Session ID: {}", *ids.media_session_id);
    } else {
        logger()->warn("[Cast] Media loaded, but response returned no media entries");
    }
    return {};
}

// Shared path of Play, Pause and Seek: without both ids it answers NO_MEDIA_SESSION and sends
// nothing. The form becomes the error text if the request fails.
template <typename Request>
Result<void> media_control(SessionIds& ids, const char* form, Request request)
{
    if (!ids.transport_id || !ids.media_session_id)
        return Error { texts::NO_MEDIA_SESSION };
    auto done = request(*ids.transport_id, *ids.media_session_id);
    if (!done)
        return failure(form, done.error());
    return {};
}

// Picks the branch by the body's type. ToggleMute is what remains at the end, and
// execute_cast_command handles Disconnect before calling this, so a new kind of command needs a
// branch of its own above the mute code.
Result<void> run_command(const CastCommand::Body& body, DeviceLink& link, SessionIds& ids, const CastTimings& timings)
{
    auto& client = link.client;
    if (auto* load = std::get_if<command::LoadMedia>(&body))
        return load_media(*load, link, ids, timings);
    if (std::holds_alternative<command::Play>(body))
        return media_control(ids, "Failed to play: {}", [&](auto& to, auto id) { return client.media.media_play(to, id); });
    if (std::holds_alternative<command::Pause>(body))
        return media_control(ids, "Failed to pause: {}", [&](auto& to, auto id) { return client.media.media_pause(to, id); });
    if (std::holds_alternative<command::Stop>(body)) {
        if (!ids.transport_id || !ids.media_session_id)
            return Error { texts::NO_MEDIA_SESSION };
        auto stopped = client.media.media_stop(*ids.transport_id, *ids.media_session_id);
        // Cleared before the result is looked at, so a failed stop forgets the media session as
        // well.
        ids.clear();
        if (!stopped)
            return failure("Failed to stop: {}", stopped.error());
        return {};
    }
    if (auto* seek = std::get_if<command::Seek>(&body)) {
        return media_control(ids, "Failed to seek: {}",
            [&](auto& to, auto id) { return client.media.media_seek(to, id, seek->seconds, std::nullopt); });
    }
    if (auto* volume = std::get_if<command::SetVolume>(&body)) {
        auto set = client.receiver.receiver_set_volume_level(volume->level);
        if (!set)
            return failure("Failed to set volume: {}", set.error());
        return {};
    }
    // ToggleMute: a status that cannot be read counts as not muted, so it mutes.
    bool muted = false;
    // The muted flag is optional within the status; a missing one also counts as not muted.
    if (auto status = client.receiver.receiver_get_status(); status && status.value().volume.muted)
        muted = *status.value().volume.muted;
    auto set = client.receiver.receiver_set_muted(!muted);
    if (!set)
        return failure("Failed to toggle mute: {}", set.error());
    return {};
}

// Empties the manager's sender when it still is this session's. True when no
// newer session has started, so the end of this one is the end of casting.
bool end_session(CastManager& manager, std::uint64_t generation)
{
    // Declared before the lock and so destroyed after it: the sender is released once the mutex is
    // free again.
    std::optional<SessionSender> dropped;
    std::lock_guard lock(manager.command_sender.mutex);
    auto& slot = manager.command_sender.value;
    // If session 4 ends after session 5 has started, the slot holds generation 5: its sender
    // stays, and the comparison below returns false.
    if (slot.current && slot.current->generation == generation) {
        dropped = std::move(slot.current);
        slot.current.reset();
    }
    // Compared with the newest generation and not with the slot's sender, so the answer is still
    // true when the sender was already removed but no newer session has begun.
    return slot.newest_generation == generation;
}

// Executes what is queued. False when the session has ended: after a
// Disconnect (with the disconnected status) or with no sender left (without).
bool drain_commands(CastSession& session, SessionIds& ids, const CastTimings& timings, CastManager& manager,
    const StatusSink& sink)
{
    // Does not wait for commands, but takes in the same pass those that arrive while an earlier
    // one runs.
    for (;;) {
        Received next = session.commands.try_receive();
        if (std::holds_alternative<QueueEmpty>(next))
            return true;
        if (std::holds_alternative<QueueClosed>(next)) {
            end_session(manager, session.generation);
            return false;
        }
        if (execute_cast_command(std::get<CastCommand>(std::move(next)), session.link, ids, timings)) {
            // A session that a newer one has replaced ends silently, or its disconnected status
            // would follow the newer session's reports. The empty name marks an intended end, so
            // no lost connection is logged.
            if (end_session(manager, session.generation))
                emit_cast_disconnected(sink, "");
            return false;
        }
    }
}

bool is_timeout(const dravik::CastError& error)
{
    return error.variant() == dravik::CastError::Variant::Timeout;
}

}

// Judges the error by its text in two passes: the markers exactly as written, then the word
// "connection" in any case. "Connection refused" and "TimedOut" match, while "timed out" alone
// does not.
bool is_launch_connection_failure(std::string_view text)
{
    for (const char* marker : { "10053", "10060", "ConnectionAborted", "ConnectionReset", "BrokenPipe", "TimedOut" }) {
        if (text.find(marker) != std::string::npos)
            return true;
    }
    std::string lowered(text);
    for (auto& c : lowered)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lowered.find("connection") != std::string::npos;
}

// To be called whenever link.client is replaced, because the key belongs to the connection. A
// changed key or a failed pin is only logged and the session goes on; a link without pins is not
// checked.
void pin_peer_key(const DeviceLink& link)
{
    if (!link.pins)
        return;
    auto pinned = link.pins->check(link.pin_name, link.client.peer_key_sha256);
    if (!pinned)
        logger()->warn("[Cast] Could not pin the key of {}: {}", loggable(link.pin_name), loggable(pinned.error().message));
    else if (pinned.value() == PinOutcome::Changed)
        logger()->warn("[Cast] The key of {} changed; pinned the new one", loggable(link.pin_name));
}

// Redacts the text, then drops control characters so that a value cannot split or disturb a log
// line: "a", newline, "b" comes out as "ab".
std::string loggable(std::string_view text)
{
    std::string redacted = redact_text(text);
    std::string out;
    out.reserve(redacted.size());
    for (char c : redacted) {
        // A plain char may be signed: the UTF-8 byte 0xc3 would then be -61, fall below 0x20 and
        // be lost from the text.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            continue;
        out.push_back(c);
    }
    return out;
}

// Goes from address text to a client in a fixed order: TCP connect, TLS handshake, read timeout,
// key hash, message layer. Connect and handshake are each given the full connect timeout. No Cast
// message is sent yet; reconnect_cast_device does that.
dravik::Result<dravik::CastDeviceClient> open_device_connection(
    const std::string& ip, std::uint16_t port, const CastTimings& timings)
{
    // The lookup takes a C string, which would end at the NUL and name a different host than the
    // full text.
    if (ip.find('\0') != std::string::npos)
        return dravik::CastError::io(dravik::IoError::custom(dravik::IoKind::InvalidInput, "host text holds a NUL byte"));
    auto name = dravik::server_name_of(ip);
    if (std::holds_alternative<dravik::InvalidServerName>(name))
        return dravik::CastError::dns({});
    // Stays empty for an IP address, since TLS server name indication carries host names only.
    std::optional<std::string> sni;
    if (auto* dns = std::get_if<dravik::DnsName>(&name))
        sni = dns->name;
    UniqueFd socket = DRAVIK_TRY(connect_tcp(ip, port, timings.connect_timeout));
    auto stream = DRAVIK_TRY(dravik::TlsStream::create(std::move(socket), std::move(sni)));
    DRAVIK_TRY(stream->handshake(timings.connect_timeout));
    if (auto error = stream->set_read_timeout(timings.read_timeout))
        return dravik::CastError::io(std::move(*error));
    // Read before the stream is moved into the client, after which it can no longer be asked here.
    std::string key = stream->peer_key_sha256();
    dravik::MessageManagerOptions options;
    options.reply_deadline = timings.reply_deadline;
    auto client = dravik::cast_device_new(std::move(stream), options);
    client.peer_key_sha256 = std::move(key);
    return client;
}

// Opens a new connection, then opens the receiver channel and sends a first ping. The caller's
// client is replaced only by the caller, after success; if a step fails, the half-ready connection
// is dropped on return.
Result<dravik::CastDeviceClient> reconnect_cast_device(const std::string& ip, std::uint16_t port, const CastTimings& timings)
{
    auto opened = open_device_connection(ip, port, timings);
    if (!opened)
        return Error { fmt::format("Reconnect to {}:{} failed: {}", ip, port, opened.error().text()) };
    auto client = opened.release_value();
    if (auto connected = client.connection.send_connect(RECEIVER); !connected)
        return failure("Reconnect receiver channel failed: {}", connected.error());
    if (auto pinged = client.heartbeat.send_ping(); !pinged)
        return failure("Reconnect heartbeat failed: {}", pinged.error());
    return client;
}

// A device name means the connection was lost and gets a warning; an empty one means an intended
// end. The sink receives the same status in both cases.
void emit_cast_disconnected(const StatusSink& sink, std::string_view device_name)
{
    if (!device_name.empty())
        logger()->warn("[Cast] Connection to device {} lost (ping error or disconnected)", loggable(device_name));
    sink(CastStatus::disconnected());
}

// Returns true only for Disconnect, which tells drain_commands to end the session; a failed
// command goes to its reply and the session continues.
bool execute_cast_command(CastCommand command, DeviceLink& link, SessionIds& ids, const CastTimings& timings)
{
    if (std::holds_alternative<command::Disconnect>(command.body)) {
        auto& client = link.client;
        // Winds down from the inside out: media, app, then channel. Failures are ignored because
        // the session ends in any case.
        if (ids.transport_id && ids.media_session_id)
            (void)client.media.media_stop(*ids.transport_id, *ids.media_session_id);
        if (ids.app_session_id)
            (void)client.receiver.receiver_stop_app(*ids.app_session_id);
        (void)client.connection.send_close(RECEIVER);
        return true;
    }
    // The short read timeout exists to bring the idle loop back to its queue. It is lifted while a
    // command waits for the device and restored before the reply goes out.
    set_read_timeout(link, std::nullopt);
    Result<void> outcome = run_command(command.body, link, ids, timings);
    set_read_timeout(link, timings.read_timeout);
    if (command.reply)
        command.reply->send(std::move(outcome));
    return false;
}

// Each turn starts with a read, and after a message it reads again, so commands and heartbeat get
// their turn once a read yields nothing. A read error takes that same path: a dead link is noticed
// by failing heartbeats, not by the read itself.
void cast_session_loop(CastSession& session, CastManager& manager, const StatusSink& sink)
{
    const CastTimings& timings = manager.timings();
    DeviceLink& link = session.link;
    if (auto error = dravik::cast_device_set_read_timeout(link.client, timings.read_timeout))
        logger()->warn("[Cast] Could not set read timeout: {}", loggable(error->text()));
    SessionIds ids;
    unsigned ping_failures = 0;
    // One interval in the past, so the first heartbeat is due at once and the first status need
    // not wait.
    auto last_ping = timings.now() - timings.heartbeat_interval;

    // A failed heartbeat: counted, and past the tolerated number one
    // reconnection. False when the session has ended.
    auto heartbeat_failed = [&]() {
        ++ping_failures;
        // With 2 tolerated failures, the first and second return here and the third goes on to the
        // reconnect.
        if (ping_failures <= timings.tolerated_ping_failures)
            return true;
        logger()->warn("[Cast] Ping failed {} times, trying reconnect...", ping_failures);
        auto fresh = reconnect_cast_device(link.ip, link.port, timings);
        if (!fresh) {
            logger()->error("[Cast] Reconnect failed: {}", loggable(fresh.error().message));
            if (end_session(manager, session.generation))
                emit_cast_disconnected(sink, session.name);
            return false;
        }
        link.client = fresh.release_value();
        pin_peer_key(link);
        ping_failures = 0;
        // The ids belong to the old connection, and the new one has opened only the receiver
        // channel, so media needs a fresh load.
        ids.clear();
        logger()->info("[Cast] Reconnected successfully after ping failure");
        return true;
    };

    for (;;) {
        auto received = dravik::cast_device_receive(link.client);
        if (received && received.value()) {
            auto& message = *received.value();
            if (auto* connection = std::get_if<dravik::ConnectionMessage>(&message);
                connection && std::holds_alternative<dravik::connection::Close>(*connection)) {
                logger()->info("[Cast] Transport CLOSE received, clearing session IDs");
                ids.clear();
            } else if (auto* beat = std::get_if<dravik::HeartbeatMessage>(&message);
                beat && std::holds_alternative<dravik::heartbeat::Ping>(*beat)) {
                (void)link.client.heartbeat.send_pong();
                logger()->debug("[Cast] Responded to Chromecast PING with PONG");
            }
            continue;
        }

        if (!drain_commands(session, ids, timings, manager, sink))
            return;

        // Between heartbeats the loop only pauses and reads again, which keeps queued commands
        // from waiting for the next ping.
        if (timings.now() - last_ping < timings.heartbeat_interval) {
            std::this_thread::sleep_for(timings.idle_pause);
            continue;
        }
        // Counted from the start of a heartbeat whether it succeeds or not, so failures are also
        // at least one interval apart.
        last_ping = timings.now();
        if (auto pinged = link.client.heartbeat.send_ping(); !pinged) {
            if (!heartbeat_failed())
                return;
            std::this_thread::sleep_for(timings.failed_ping_pause);
            continue;
        }

        // A Disconnect taken here ends the session as it does above, with
        // the same status, so its callers see one outcome wherever it lands.
        if (!drain_commands(session, ids, timings, manager, sink))
            return;

        CastStatus status = CastStatus::connected_to(session.name);
        bool expired = false;
        if (ids.transport_id && ids.media_session_id) {
            set_read_timeout(link, std::nullopt);
            auto polled = link.client.media.media_get_status(*ids.transport_id, ids.media_session_id);
            set_read_timeout(link, timings.read_timeout);
            if (!polled) {
                // Only a timeout counts as a failed heartbeat here. After any other error the
                // player fields keep their defaults and the receiver is still asked.
                expired = is_timeout(polled.error());
            } else if (polled.value().empty()) {
                logger()->debug("[Cast] Empty media status for session {}, clearing stale ID", *ids.media_session_id);
                ids.clear();
            } else {
                const auto& entry = polled.value().front();
                status.player_state = std::string(dravik::player_state_text(entry.player_state));
                if (entry.current_time)
                    status.current_time = *entry.current_time;
                if (entry.media && entry.media->duration)
                    status.duration = *entry.media->duration;
                // Follows the device if it reports another media session, so that later commands
                // address the current one.
                ids.media_session_id = entry.media_session_id;
            }
        }
        // After an expired media request the receiver is not asked as well,
        // so a silent device costs one reply deadline per heartbeat.
        if (!expired) {
            set_read_timeout(link, std::nullopt);
            auto receiver = link.client.receiver.receiver_get_status();
            set_read_timeout(link, timings.read_timeout);
            if (receiver) {
                // Values the device leaves out are reported as full volume and not muted.
                status.volume = receiver.value().volume.level.value_or(1.0f);
                status.muted = receiver.value().volume.muted.value_or(false);
            } else {
                expired = is_timeout(receiver.error());
            }
        }
        // A device that lets a status request expire is as good as gone.
        if (expired) {
            if (!heartbeat_failed())
                return;
            std::this_thread::sleep_for(timings.failed_ping_pause);
            continue;
        }
        // The heartbeat counts as answered only now, so expiries in a row add up.
        ping_failures = 0;
        sink(status);
        std::this_thread::sleep_for(timings.idle_pause);
    }
}

// Owns the session, so link and queue are released when the loop returns. The manager is only
// referenced and must outlive this thread.
void cast_session_thread(CastSession session, CastManager& manager, StatusSink sink)
{
    // Linux allows 15 characters for a thread name; this one has 12.
    pthread_setname_np(pthread_self(), "cast-session");
    cast_session_loop(session, manager, sink);
}

}
