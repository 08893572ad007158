/*
 * Runs a fake Cast device: a TLS server with a certificate made at start that speaks
 * length-prefixed protobuf frames, and on top of it a receiver with app, volume and media state.
 * After the handshake, a connection's TLS session is used on its serving thread; other threads
 * queue actions, which the serve loop takes between reads. Incoming frames are logged for the wait
 * functions, then passed to a responder chosen by namespace and JSON type, whose answers go out on
 * the same connection. The receiver registers such responders, and its flood thread adds unasked
 * status broadcasts.
 */
#include "fakes/fake_cast_device.h"
#include "fakes/tls_setup.h"

#include "cast_channel.pb.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace kemra::fakes {

namespace {

void check(bool ok, const char* what)
{
    check_setup(ok, "fake Cast device", what);
}

Key new_key(FakeCertificate kind)
{
    Key key(kind == FakeCertificate::SelfSignedRsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    return key;
}

// Self-signed, as devices make their own.
Certificate new_certificate(EVP_PKEY* key, FakeCertificate kind)
{
    Certificate certificate(X509_new(), X509_free);
    check(certificate != nullptr, "certificate");
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    if (kind == FakeCertificate::Expired) {
        // Offsets are in seconds from now: this certificate became valid 400 days ago and ended 30
        // days ago. The others run from yesterday to 30 days ahead.
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -400L * 24 * 3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), -30L * 24 * 3600);
    } else {
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    }
    X509_set_pubkey(certificate.get(), key);
    std::string common_name = kind == FakeCertificate::OtherName ? "another-device.example" : "Fake Cast Device";
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    // Issuer and subject are the same name and the key signs its own certificate, which makes it
    // self-signed. Signing comes last because the signature covers the fields set above.
    X509_set_issuer_name(certificate.get(), name);
    check(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "signature");
    return certificate;
}

std::string hex(const unsigned char* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xa7 becomes "a7".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Hashes the DER form of the public key, not the certificate, so the digest depends on the key
// alone and not on names or dates.
std::string key_digest(EVP_PKEY* key)
{
    // Passing a null pointer makes OpenSSL allocate the buffer, which is why it is released with
    // `OPENSSL_free`.
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key, &der);
    check(length > 0, "public key");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    EVP_Digest(der, static_cast<std::size_t>(length), digest, &digest_length, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    return hex(digest, digest_length);
}

// Writes all of `data` on a non-blocking TLS connection; false once it broke.
bool write_all(SSL* ssl, int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // After a "want" error `done` is unchanged, so the retry passes the same pointer and
        // length, as OpenSSL requires of a repeated write.
        int result = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
        if (result > 0) {
            done += static_cast<std::size_t>(result);
            continue;
        }
        int error = SSL_get_error(ssl, result);
        if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ)
            return false;
        // A TLS write can also need incoming data first, so the wait follows what OpenSSL asked
        // for. After 100 ms the write is tried again whether or not the socket became ready.
        pollfd waiting { fd, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0 };
        ::poll(&waiting, 1, 100);
    }
    return true;
}

FakeCastFrame ping_frame()
{
    return { FAKE_HEARTBEAT_NAMESPACE, "receiver-0", "sender-0", std::string(R"({"type":"PING"})") };
}

}

// Keeps the OpenSSL type out of the class definition. The device's destructor is defined in this
// source file because the owning pointer needs the complete type there.
struct FakeCastDevice::Tls {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context { nullptr, SSL_CTX_free };
};

const std::string& FakeCastFrame::text() const
{
    // Gives a binary frame something to return a reference to; being static, it outlives the call.
    static const std::string empty;
    if (const auto* text = std::get_if<std::string>(&payload))
        return *text;
    return empty;
}

// Parsing does not throw: text that is not JSON, or a binary payload, gives a discarded value, for
// which `is_object` is false.
nlohmann::json FakeCastFrame::json() const
{
    return nlohmann::json::parse(text(), nullptr, false);
}

// Swaps sender and receiver and copies the request's id so the client can match the answer. A
// request with id 7 from "sender-0" to "receiver-0" is answered from "receiver-0" to "sender-0"
// with id 7. An id already in the payload is kept.
FakeCastFrame fake_reply(const FakeCastFrame& request, nlohmann::json payload)
{
    auto asked = request.json();
    if (asked.is_object() && asked.contains("requestId") && !payload.contains("requestId"))
        payload["requestId"] = asked["requestId"];
    return { request.namespace_, request.destination_id, request.source_id, payload.dump() };
}

// Puts the body's length in front as four bytes, highest first: a body of 300 bytes starts with 00
// 00 01 2c. The serve loop reads the same layout back.
std::string FakeCastDevice::encode_frame(const FakeCastFrame& frame)
{
    dravik::pb::CastMessage record;
    record.set_protocol_version(0);
    record.set_source_id(frame.source_id);
    record.set_destination_id(frame.destination_id);
    record.set_namespace_(frame.namespace_);
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&frame.payload)) {
        // Type 1 marks a binary payload and 0 a text one; the serve loop picks the field to read
        // by the same numbers.
        record.set_payload_type(1);
        record.set_payload_binary(bytes->data(), bytes->size());
    } else {
        record.set_payload_type(0);
        record.set_payload_utf8(std::get<std::string>(frame.payload));
    }
    std::string body = record.SerializeAsString();
    auto length = static_cast<std::uint32_t>(body.size());
    std::string out { static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
        static_cast<char>(length) };
    return out + body;
}

FakeCastDevice::FakeCastDevice(FakeCastDeviceOptions options)
    : m_options(options)
    , m_tls(std::make_unique<Tls>())
{
    auto key = new_key(m_options.certificate);
    auto certificate = new_certificate(key.get(), m_options.certificate);
    m_key_sha256 = key_digest(key.get());
    m_tls->context.reset(SSL_CTX_new(TLS_server_method()));
    check(m_tls->context != nullptr, "context");
    // Zero leaves OpenSSL's own upper limit in place.
    if (m_options.max_tls_version)
        SSL_CTX_set_max_proto_version(m_tls->context.get(), m_options.max_tls_version);
    check(SSL_CTX_use_certificate(m_tls->context.get(), certificate.get()) == 1, "server certificate");
    check(SSL_CTX_use_PrivateKey(m_tls->context.get(), key.get()) == 1, "server key");
    // Created last, since a client may connect as soon as it listens and `serve` needs the
    // finished context.
    m_listener = std::make_unique<LoopbackListener>([this](Fd client) { serve(std::move(client)); });
}

FakeCastDevice::~FakeCastDevice() = default;

// A later call for the same namespace and type replaces the earlier responder. One registered for
// a heartbeat PING also takes the place of the built-in PONG.
void FakeCastDevice::on(const std::string& namespace_, const std::string& type, Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responders[{ namespace_, type }] = std::move(responder);
}

// Silence affects answers only: frames are still read and recorded, and queued sends and timed
// pings still go out.
void FakeCastDevice::set_silent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

// Queues work for a serving thread, since the TLS session must not be used from two threads at
// once. An action that returns false ends the connection. With no client connected it stays queued
// for the next one. The counter rises under the same lock, so `wait_sent` cannot miss a queued
// action.
void FakeCastDevice::post(Action action)
{
    std::lock_guard lock(m_mutex);
    m_actions.push_back(std::move(action));
    ++m_actions_posted;
}

void FakeCastDevice::send(FakeCastFrame frame)
{
    send_raw(encode_frame(frame));
}

void FakeCastDevice::send_ping()
{
    send(ping_frame());
}

void FakeCastDevice::send_raw(std::string bytes)
{
    post([bytes = std::move(bytes)](void* ssl, int fd) { return write_all(static_cast<SSL*>(ssl), fd, bytes); });
}

// `cut` counts from the start of the length prefix and must not exceed the encoded size, as
// `substr` throws beyond it. A cut of 2 splits the prefix itself. The pause holds up the serving
// thread, so nothing else is sent between the two parts.
void FakeCastDevice::send_split(FakeCastFrame frame, std::size_t cut, std::chrono::milliseconds pause)
{
    std::string bytes = encode_frame(frame);
    post([bytes, cut, pause](void* ssl, int fd) {
        write_all(static_cast<SSL*>(ssl), fd, bytes.substr(0, cut));
        std::this_thread::sleep_for(pause);
        return write_all(static_cast<SSL*>(ssl), fd, bytes.substr(cut));
    });
}

// Announces a body of `length` bytes but sends just four, so the client has to judge the frame by
// its prefix.
void FakeCastDevice::send_oversize_length(std::uint32_t length)
{
    send_raw({ static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
        static_cast<char>(length), 'x', 'x', 'x', 'x' });
}

void FakeCastDevice::close()
{
    post([](void* ssl, int) {
        // Sends the TLS close notice before the connection ends, so the client sees an orderly
        // close; `reset` gives the abrupt one.
        SSL_shutdown(static_cast<SSL*>(ssl));
        return false;
    });
}

void FakeCastDevice::reset()
{
    // Closing with a zero linger time sends RST instead of FIN.
    post([](void*, int fd) {
        linger abort { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        // False makes `serve` return, and the reset goes out when the socket is closed after that.
        return false;
    });
}

std::vector<FakeCastFrame> FakeCastDevice::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

// Counts frames from all connections since the device was made, not from the moment of the call.
bool FakeCastDevice::wait_received(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_received.size() >= count; });
}

// True at once when nothing is queued. An action counts as done once it has run, even if its write
// failed, so this does not prove that the client received anything.
bool FakeCastDevice::wait_sent(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_actions_done == m_actions_posted; });
}

// Waits up to 10 seconds for a first handshake, then gives the name from the latest one. It is
// empty when no handshake came or the client named no server.
std::string FakeCastDevice::server_name() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_handshakes > 0; });
    return m_server_name;
}

int FakeCastDevice::handshakes() const
{
    std::lock_guard lock(m_mutex);
    return m_handshakes;
}

bool FakeCastDevice::wait_handshakes(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_handshakes >= count; });
}

std::string FakeCastDevice::protocol() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_handshakes > 0; });
    return m_protocol;
}

void FakeCastDevice::handle(void* ssl_handle, const FakeCastFrame& frame)
{
    auto* ssl = static_cast<SSL*>(ssl_handle);
    nlohmann::json payload = frame.json();
    // A frame that is not a JSON object with a text "type" gets an empty type, and so matches only
    // a responder registered under that.
    std::string type = payload.is_object() && payload.contains("type") && payload["type"].is_string()
        ? payload["type"].get<std::string>()
        : std::string();
    // Copied out and called after the lock is released: a responder may call back into the device,
    // as LAUNCH does with `reset`, and would block on `m_mutex` if it were still held.
    Responder responder;
    {
        std::lock_guard lock(m_mutex);
        if (m_silent)
            return;
        auto found = m_responders.find({ frame.namespace_, type });
        if (found != m_responders.end())
            responder = found->second;
    }
    std::vector<FakeCastFrame> answers;
    // A registered responder comes first. Otherwise only a heartbeat PING has a built-in answer,
    // and other frames get none.
    if (responder)
        answers = responder(frame, payload);
    else if (frame.namespace_ == FAKE_HEARTBEAT_NAMESPACE && type == "PING")
        answers.push_back({ FAKE_HEARTBEAT_NAMESPACE, "receiver-0", frame.source_id, std::string(R"({"type":"PONG"})") });
    for (const auto& answer : answers)
        write_all(ssl, SSL_get_fd(ssl), encode_frame(answer));
}

void FakeCastDevice::serve(Fd client)
{
    // OpenSSL writes with write(2): a client that left must give EPIPE here,
    // not a SIGPIPE that ends the test process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    TlsSession ssl = accept_tls(m_tls->context.get(), client.get(), m_listener->stop());
    // A failed handshake is not counted, so `wait_handshakes` sees finished ones only.
    if (!ssl)
        return;
    int connection = 0;
    {
        std::lock_guard lock(m_mutex);
        const char* name = SSL_get_servername(ssl.get(), TLSEXT_NAMETYPE_host_name);
        m_server_name = name ? name : "";
        m_protocol = SSL_get_version(ssl.get());
        ++m_handshakes;
        // Numbers connections from 1 and is stamped on their frames, so a test can tell those sent
        // after a reconnect from earlier ones.
        connection = m_handshakes;
    }
    m_changed.notify_all();
    ::fcntl(client.get(), F_SETFL, ::fcntl(client.get(), F_GETFL) | O_NONBLOCK);

    std::string inbound;
    // Without a ping interval the hour is a mere placeholder, as the loop checks the option before
    // it compares times.
    auto next_ping = std::chrono::steady_clock::now() + m_options.ping_interval.value_or(std::chrono::hours(1));
    char buffer[16384];
    while (!m_listener->stopped()) {
        // Runs the queued actions in order before reading again. The lock is dropped around each
        // one, because a write can block and other threads must still be able to post.
        for (;;) {
            Action action;
            {
                std::lock_guard lock(m_mutex);
                if (m_actions.empty())
                    break;
                action = std::move(m_actions.front());
                m_actions.pop_front();
            }
            bool keep = action(ssl.get(), client.get());
            {
                std::lock_guard lock(m_mutex);
                // Counted before `keep` is looked at, so `wait_sent` also returns after a close or
                // a reset.
                ++m_actions_done;
            }
            m_changed.notify_all();
            if (!keep)
                return;
        }
        if (m_options.ping_interval && std::chrono::steady_clock::now() >= next_ping) {
            write_all(ssl.get(), client.get(), encode_frame(ping_frame()));
            // Advances from the planned time, not from now, so delays do not add up. After a long
            // stall the overdue pings go out in successive rounds.
            next_ping += *m_options.ping_interval;
        }

        // Bytes that OpenSSL has already decrypted no longer make the socket readable, so they are
        // checked first; otherwise they would sit there until more data arrived. The short wait
        // bounds how long a newly queued action goes unnoticed.
        if (SSL_pending(ssl.get()) == 0 && !wait_readable(client.get(), m_listener->stop(), 5))
            continue;
        int got = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (got <= 0) {
            int error = SSL_get_error(ssl.get(), got);
            // No complete TLS record is there yet, which is no error. Anything else means that the
            // connection is over.
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                continue;
            return;
        }
        inbound.append(buffer, static_cast<std::size_t>(got));
        // One read may bring several frames or part of one; an incomplete tail stays in `inbound`
        // for the next read.
        while (inbound.size() >= 4) {
            // The casts to unsigned bytes stop values from 0x80 up from being sign-extended into
            // the higher bits.
            auto length = (std::uint32_t(std::uint8_t(inbound[0])) << 24) | (std::uint32_t(std::uint8_t(inbound[1])) << 16)
                | (std::uint32_t(std::uint8_t(inbound[2])) << 8) | std::uint32_t(std::uint8_t(inbound[3]));
            // Added as `size_t`, so on a 64-bit platform a length near the 32-bit maximum does not
            // wrap round to a small sum. A length of 300 needs 304 bytes here.
            if (inbound.size() < 4 + std::size_t { length })
                break;
            dravik::pb::CastMessage record;
            // The partial parse accepts a record that lacks required fields, so such a frame still
            // reaches the log.
            bool parsed = record.ParsePartialFromArray(inbound.data() + 4, static_cast<int>(length));
            // Removed before the result is checked, so an unreadable frame is skipped and the next
            // prefix is still found in its place.
            inbound.erase(0, 4 + std::size_t { length });
            if (!parsed)
                continue;
            FakeCastFrame frame { record.namespace_(), record.source_id(), record.destination_id(), {}, connection };
            if (record.payload_type() == 1)
                frame.payload = std::vector<std::uint8_t>(record.payload_binary().begin(), record.payload_binary().end());
            else
                frame.payload = record.payload_utf8();
            {
                std::lock_guard lock(m_mutex);
                // Logged before it is handled, so a test woken by `wait_received` may run before
                // the answer has been sent.
                m_received.push_back(frame);
            }
            m_changed.notify_all();
            handle(ssl.get(), frame);
        }
    }
}

}

namespace kemra::fakes {

namespace {

const std::string RECEIVER_NS = FAKE_RECEIVER_NAMESPACE;
const std::string MEDIA_NS = FAKE_MEDIA_NAMESPACE;

}

FakeCastReceiver::FakeCastReceiver(FakeCastDeviceOptions options)
    : m_device(options)
{
    serve();
    // Sends status broadcasts while an interval is set and sleeps otherwise. `m_flood_mutex`
    // guards the interval and the stop flag, while the status itself is read under `m_mutex`.
    m_flood = std::thread([this] {
        std::unique_lock lock(m_flood_mutex);
        while (!m_flood_stop) {
            if (!m_flood_interval) {
                // May wake without cause, so the loop checks the stop flag and the interval again.
                m_flood_changed.wait(lock);
                continue;
            }
            auto interval = *m_flood_interval;
            // Released while the status is built and queued, so `flood` and the destructor need
            // not wait for that and the two mutexes are not held together.
            lock.unlock();
            std::string status;
            {
                std::lock_guard state(m_mutex);
                auto broadcast = receiver_status();
                // Zero marks a message that answers no request; the destination "*" addresses all
                // senders.
                broadcast["requestId"] = 0;
                status = broadcast.dump();
            }
            m_device.send({ RECEIVER_NS, "receiver-0", "*", status });
            ++m_flood_sent;
            lock.lock();
            // Only a stop cuts this wait short. After a change from 1000 ms to 10 ms, the new
            // interval may take up to a second to apply.
            m_flood_changed.wait_for(lock, interval, [&] { return m_flood_stop; });
        }
    });
}

FakeCastReceiver::~FakeCastReceiver()
{
    {
        std::lock_guard lock(m_flood_mutex);
        m_flood_stop = true;
    }
    m_flood_changed.notify_all();
    // Joined here, before the members go, because the thread uses the device and both mutexes.
    m_flood.join();
}

void FakeCastReceiver::set_delay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_delay = delay;
}

void FakeCastReceiver::refuse_pings(int count)
{
    std::lock_guard lock(m_mutex);
    // Sets the number of coming pings to leave unanswered, replacing what remained of an earlier
    // count.
    m_refused_pings = count;
}

void FakeCastReceiver::send_close()
{
    m_device.send({ FAKE_CONNECTION_NAMESPACE, "receiver-0", "sender-0", std::string(R"({"type":"CLOSE"})") });
}

// An empty value pauses the broadcasts, while the thread stays ready for the next interval.
void FakeCastReceiver::flood(std::optional<std::chrono::milliseconds> interval)
{
    {
        std::lock_guard lock(m_flood_mutex);
        m_flood_interval = interval;
    }
    m_flood_changed.notify_all();
}

// Counts broadcasts queued on the device, which may not have been written to a client yet.
std::size_t FakeCastReceiver::flood_sent() const
{
    return m_flood_sent.load();
}

void FakeCastReceiver::set_launch_error(std::optional<std::string> reason)
{
    std::lock_guard lock(m_mutex);
    // An empty value lets launches succeed again.
    m_launch_error = std::move(reason);
}

void FakeCastReceiver::drop_on_launch(int count)
{
    std::lock_guard lock(m_mutex);
    m_drops_on_launch = count;
}

void FakeCastReceiver::set_load_entries(bool with_entries)
{
    std::lock_guard lock(m_mutex);
    // False empties the answer to LOAD alone, whereas `set_media_status_empty` empties every media
    // status.
    m_load_entries = with_entries;
}

void FakeCastReceiver::set_media_status_empty(bool empty)
{
    std::lock_guard lock(m_mutex);
    m_media_status_empty = empty;
}

void FakeCastReceiver::set_receiver_status_unreadable(bool unreadable)
{
    std::lock_guard lock(m_mutex);
    m_receiver_unreadable = unreadable;
}

nlohmann::json FakeCastReceiver::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

// Leaves out heartbeat and connection frames, so a test's expected list does not depend on ping
// timing.
std::vector<nlohmann::json> FakeCastReceiver::requests() const
{
    std::vector<nlohmann::json> out;
    for (const auto& frame : m_device.received()) {
        if (frame.namespace_ == RECEIVER_NS || frame.namespace_ == MEDIA_NS)
            out.push_back(frame.json());
    }
    return out;
}

std::vector<std::string> FakeCastReceiver::request_types() const
{
    std::vector<std::string> out;
    for (const auto& payload : requests())
        out.push_back(payload.value("type", ""));
    return out;
}

// Counts requests since the receiver was made, so one that came before the call is enough. Types
// are counted before the time limit is tested, so a request that arrives during the last wait
// still counts.
bool FakeCastReceiver::wait_request(const std::string& type, std::size_t count, std::chrono::milliseconds limit) const
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto types = request_types();
        if (static_cast<std::size_t>(std::count(types.begin(), types.end(), type)) >= count)
            return true;
        auto seen = m_device.received().size();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // A heartbeat ends this wait too, hence the fresh count in each round.
        m_device.wait_received(seen + 1, left);
    }
}

// Takes no lock itself: the caller must hold `m_mutex`, as the responders and the flood thread do.
// The application list is empty until a launch and after a stop.
nlohmann::json FakeCastReceiver::receiver_status() const
{
    nlohmann::json apps = nlohmann::json::array();
    if (m_running)
        apps.push_back({ { "appId", "CC1AD845" }, { "sessionId", "session-1" }, { "transportId", "web-1" },
            { "displayName", "Default Media Receiver" }, { "statusText", "Ready" },
            { "namespaces", nlohmann::json::array({ { { "name", MEDIA_NS } } }) } });
    return { { "type", "RECEIVER_STATUS" }, { "status", { { "applications", apps }, { "volume", m_volume } } } };
}

// The caller must hold `m_mutex` here too. The status shows the state at the time of the call, so
// a command changes the state before it asks for this.
nlohmann::json FakeCastReceiver::media_status() const
{
    nlohmann::json entries = nlohmann::json::array();
    if (!m_media_status_empty)
        entries.push_back({ { "mediaSessionId", 1 }, { "playbackRate", 1 }, { "playerState", m_player_state },
            { "currentTime", m_current_time }, { "supportedMediaCommands", 15 },
            { "media",
                { { "contentId", "http://127.0.0.1/stream" }, { "streamType", "BUFFERED" },
                    { "contentType", "video/mp4" }, { "duration", 600.0 } } } });
    return { { "type", "MEDIA_STATUS" }, { "status", entries } };
}

// Copies the delay and sleeps without the lock, so tests can change settings meanwhile. It does
// hold up the serving thread, so later frames on that connection wait as well.
void FakeCastReceiver::pause_before_answer() const
{
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        delay = m_delay;
    }
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
}

void FakeCastReceiver::serve()
{
    using nlohmann::json;
    using Frames = std::vector<FakeCastFrame>;
    // Builds a responder that waits, applies `change` and answers with the resulting receiver
    // status. Both steps share one lock, so the answer shows this change and no half-made one.
    auto receiver = [this](std::function<void(const json&)> change) {
        return [this, change](const FakeCastFrame& request, const json& payload) -> Frames {
            pause_before_answer();
            std::lock_guard lock(m_mutex);
            change(payload);
            return { fake_reply(request, receiver_status()) };
        };
    };
    m_device.on(RECEIVER_NS, "LAUNCH", [this](const FakeCastFrame& request, const json&) -> Frames {
        pause_before_answer();
        std::lock_guard lock(m_mutex);
        if (m_drops_on_launch > 0) {
            --m_drops_on_launch;
            // This only queues the reset; the serve loop carries it out once the responder has
            // returned, and no answer is sent. The device's lock is taken while `m_mutex` is held,
            // which cannot deadlock because the device calls responders without its own lock.
            m_device.reset();
            return {};
        }
        // A refused launch leaves `m_running` as it was. Drops are checked first, so they come
        // before a launch error when both are set.
        if (m_launch_error)
            return { fake_reply(request, { { "type", "LAUNCH_ERROR" }, { "reason", *m_launch_error } }) };
        m_running = true;
        return { fake_reply(request, receiver_status()) };
    });
    m_device.on(RECEIVER_NS, "GET_STATUS", [this](const FakeCastFrame& request, const json&) -> Frames {
        pause_before_answer();
        std::lock_guard lock(m_mutex);
        // Still answers with the request's id, so the client gets a reply that holds no status
        // instead of a timeout.
        if (m_receiver_unreadable)
            return { fake_reply(request, { { "type", "INVALID_REQUEST" }, { "reason", "INVALID_COMMAND" } }) };
        return { fake_reply(request, receiver_status()) };
    });
    m_device.on(RECEIVER_NS, "SET_VOLUME", receiver([this](const json& payload) {
        for (const char* key : { "level", "muted" }) {
            // Changes just the keys that are given and not null: a request with "level" alone
            // leaves "muted" as it was.
            if (payload.contains("volume") && payload["volume"].contains(key) && !payload["volume"][key].is_null())
                m_volume[key] = payload["volume"][key];
        }
    }));
    m_device.on(RECEIVER_NS, "STOP", receiver([this](const json&) { m_running = false; }));

    m_device.on(MEDIA_NS, "LOAD", [this](const FakeCastFrame& request, const json&) -> Frames {
        pause_before_answer();
        std::lock_guard lock(m_mutex);
        m_player_state = "PLAYING";
        m_current_time = 0;
        json status = media_status();
        // The state above has changed all the same, so a later GET_STATUS can list the entry that
        // this answer leaves out.
        if (!m_load_entries)
            status["status"] = json::array();
        return { fake_reply(request, status) };
    });
    // Builds the responder shared by the media commands. An empty `state` keeps the current one,
    // so a SEEK while paused stays paused, and GET_STATUS merely reports.
    auto command = [this](std::string state) {
        return [this, state](const FakeCastFrame& request, const json& payload) -> Frames {
            pause_before_answer();
            std::lock_guard lock(m_mutex);
            if (!state.empty())
                m_player_state = state;
            // A numeric position is taken from any of these commands: a SEEK to 42.5 makes this
            // answer and later ones report 42.5 until a new position or a LOAD, which resets it to
            // 0.
            if (payload.contains("currentTime") && payload["currentTime"].is_number())
                m_current_time = payload["currentTime"];
            return { fake_reply(request, media_status()) };
        };
    };
    m_device.on(MEDIA_NS, "PLAY", command("PLAYING"));
    m_device.on(MEDIA_NS, "PAUSE", command("PAUSED"));
    m_device.on(MEDIA_NS, "SEEK", command(""));
    m_device.on(MEDIA_NS, "STOP", command("IDLE"));
    m_device.on(MEDIA_NS, "GET_STATUS", command(""));
    // Takes over from the device's built-in PONG so that pings can be refused. It skips the answer
    // delay, though a ping still waits behind an earlier request that is being delayed on the same
    // connection.
    m_device.on(FAKE_HEARTBEAT_NAMESPACE, "PING", [this](const FakeCastFrame& request, const json&) -> Frames {
        std::lock_guard lock(m_mutex);
        if (m_refused_pings > 0) {
            --m_refused_pings;
            return {};
        }
        return { { FAKE_HEARTBEAT_NAMESPACE, "receiver-0", request.source_id, std::string(R"({"type":"PONG"})") } };
    });
}

}
