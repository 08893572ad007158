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
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    if (kind == FakeCertificate::Expired) {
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
    X509_set_issuer_name(certificate.get(), name);
    check(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "signature");
    return certificate;
}

std::string hex(const unsigned char* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string key_digest(EVP_PKEY* key)
{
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
        int result = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
        if (result > 0) {
            done += static_cast<std::size_t>(result);
            continue;
        }
        int error = SSL_get_error(ssl, result);
        if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ)
            return false;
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

struct FakeCastDevice::Tls {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context { nullptr, SSL_CTX_free };
};

const std::string& FakeCastFrame::text() const
{
    static const std::string empty;
    if (const auto* text = std::get_if<std::string>(&payload))
        return *text;
    return empty;
}

nlohmann::json FakeCastFrame::json() const
{
    return nlohmann::json::parse(text(), nullptr, false);
}

FakeCastFrame fake_reply(const FakeCastFrame& request, nlohmann::json payload)
{
    auto asked = request.json();
    if (asked.is_object() && asked.contains("requestId") && !payload.contains("requestId"))
        payload["requestId"] = asked["requestId"];
    return { request.namespace_, request.destination_id, request.source_id, payload.dump() };
}

std::string FakeCastDevice::encode_frame(const FakeCastFrame& frame)
{
    dravik::pb::CastMessage record;
    record.set_protocol_version(0);
    record.set_source_id(frame.source_id);
    record.set_destination_id(frame.destination_id);
    record.set_namespace_(frame.namespace_);
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&frame.payload)) {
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
    if (m_options.max_tls_version)
        SSL_CTX_set_max_proto_version(m_tls->context.get(), m_options.max_tls_version);
    check(SSL_CTX_use_certificate(m_tls->context.get(), certificate.get()) == 1, "server certificate");
    check(SSL_CTX_use_PrivateKey(m_tls->context.get(), key.get()) == 1, "server key");
    m_listener = std::make_unique<LoopbackListener>([this](Fd client) { serve(std::move(client)); });
}

FakeCastDevice::~FakeCastDevice() = default;

void FakeCastDevice::on(const std::string& namespace_, const std::string& type, Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responders[{ namespace_, type }] = std::move(responder);
}

void FakeCastDevice::set_silent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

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

void FakeCastDevice::send_split(FakeCastFrame frame, std::size_t cut, std::chrono::milliseconds pause)
{
    std::string bytes = encode_frame(frame);
    post([bytes, cut, pause](void* ssl, int fd) {
        write_all(static_cast<SSL*>(ssl), fd, bytes.substr(0, cut));
        std::this_thread::sleep_for(pause);
        return write_all(static_cast<SSL*>(ssl), fd, bytes.substr(cut));
    });
}

void FakeCastDevice::send_oversize_length(std::uint32_t length)
{
    send_raw({ static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
        static_cast<char>(length), 'x', 'x', 'x', 'x' });
}

void FakeCastDevice::close()
{
    post([](void* ssl, int) {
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
        return false;
    });
}

std::vector<FakeCastFrame> FakeCastDevice::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool FakeCastDevice::wait_received(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_received.size() >= count; });
}

bool FakeCastDevice::wait_sent(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_actions_done == m_actions_posted; });
}

std::string FakeCastDevice::server_name() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_handshakes > 0; });
    return m_server_name;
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
    std::string type = payload.is_object() && payload.contains("type") && payload["type"].is_string()
        ? payload["type"].get<std::string>()
        : std::string();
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
    if (!ssl)
        return;
    {
        std::lock_guard lock(m_mutex);
        const char* name = SSL_get_servername(ssl.get(), TLSEXT_NAMETYPE_host_name);
        m_server_name = name ? name : "";
        m_protocol = SSL_get_version(ssl.get());
        ++m_handshakes;
    }
    m_changed.notify_all();
    ::fcntl(client.get(), F_SETFL, ::fcntl(client.get(), F_GETFL) | O_NONBLOCK);

    std::string inbound;
    auto next_ping = std::chrono::steady_clock::now() + m_options.ping_interval.value_or(std::chrono::hours(1));
    char buffer[16384];
    while (!m_listener->stopped()) {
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
                ++m_actions_done;
            }
            m_changed.notify_all();
            if (!keep)
                return;
        }
        if (m_options.ping_interval && std::chrono::steady_clock::now() >= next_ping) {
            write_all(ssl.get(), client.get(), encode_frame(ping_frame()));
            next_ping += *m_options.ping_interval;
        }

        if (SSL_pending(ssl.get()) == 0 && !wait_readable(client.get(), m_listener->stop(), 5))
            continue;
        int got = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (got <= 0) {
            int error = SSL_get_error(ssl.get(), got);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                continue;
            return;
        }
        inbound.append(buffer, static_cast<std::size_t>(got));
        while (inbound.size() >= 4) {
            auto length = (std::uint32_t(std::uint8_t(inbound[0])) << 24) | (std::uint32_t(std::uint8_t(inbound[1])) << 16)
                | (std::uint32_t(std::uint8_t(inbound[2])) << 8) | std::uint32_t(std::uint8_t(inbound[3]));
            if (inbound.size() < 4 + std::size_t { length })
                break;
            dravik::pb::CastMessage record;
            bool parsed = record.ParsePartialFromArray(inbound.data() + 4, static_cast<int>(length));
            inbound.erase(0, 4 + std::size_t { length });
            if (!parsed)
                continue;
            FakeCastFrame frame { record.namespace_(), record.source_id(), record.destination_id(), {} };
            if (record.payload_type() == 1)
                frame.payload = std::vector<std::uint8_t>(record.payload_binary().begin(), record.payload_binary().end());
            else
                frame.payload = record.payload_utf8();
            {
                std::lock_guard lock(m_mutex);
                m_received.push_back(frame);
            }
            m_changed.notify_all();
            handle(ssl.get(), frame);
        }
    }
}

}
