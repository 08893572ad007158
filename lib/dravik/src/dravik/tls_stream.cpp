/*
 * Runs a TLS client session over an already connected socket. create() builds the OpenSSL objects
 * around a custom socket BIO, handshake() then negotiates within a time limit and records a digest
 * of the peer's public key, and read() and write_all() carry data afterwards. The BIO callbacks
 * leave the last errno and any end of stream in a SocketLink, which last_error() combines with
 * OpenSSL's verdict to give an IoError. Each TLS call is preceded by before_call(), so that only
 * that call's failure is reported.
 */
#include "dravik/tls_stream.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace dravik {

namespace {

// What the socket layer last reported, for turning OpenSSL's verdicts back
// into the system's error.
struct SocketLink {
    int fd { -1 };
    int last_errno { 0 };
    bool end_of_stream { false };
};

SocketLink* link_of(BIO* bio)
{
    return static_cast<SocketLink*>(BIO_get_data(bio));
}

// Returning 0 with the retry flag set makes OpenSSL report a WANT_WRITE; without the flag it is a
// hard failure. The errno is saved at once because later calls may overwrite it.
int socket_write(BIO* bio, const char* data, std::size_t size, std::size_t* written)
{
    SocketLink* link = link_of(bio);
    BIO_clear_retry_flags(bio);
    // MSG_NOSIGNAL: a peer that went away gives EPIPE, not a process-wide SIGPIPE.
    ssize_t sent = ::send(link->fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
        link->last_errno = errno;
        if (errno == EINTR || errno == EAGAIN)
            BIO_set_retry_write(bio);
        return 0;
    }
    *written = static_cast<std::size_t>(sent);
    return 1;
}

int socket_read(BIO* bio, char* data, std::size_t size, std::size_t* read)
{
    SocketLink* link = link_of(bio);
    BIO_clear_retry_flags(bio);
    ssize_t got = ::recv(link->fd, data, size, 0);
    if (got < 0) {
        link->last_errno = errno;
        if (errno == EINTR || errno == EAGAIN)
            BIO_set_retry_read(bio);
        return 0;
    }
    // No retry flag here: the peer has finished sending, so trying again would bring nothing.
    if (got == 0) {
        link->end_of_stream = true;
        return 0;
    }
    *read = static_cast<std::size_t>(got);
    return 1;
}

long socket_control(BIO* bio, int command, long, void*)
{
    switch (command) {
    // Nothing is buffered in this BIO, but a flush must report success or OpenSSL gives up the
    // handshake.
    case BIO_CTRL_FLUSH: return 1;
    case BIO_CTRL_EOF: return link_of(bio)->end_of_stream ? 1 : 0;
    default: return 0;
    }
}

int socket_create(BIO* bio)
{
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

// A socket BIO of our own, because OpenSSL's writes with write(2) and so
// raises SIGPIPE on a closed connection.
BIO_METHOD* socket_method()
{
    // Built once, on first use, and kept for the life of the process, since every stream's BIO
    // refers to it.
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "dravik socket");
        BIO_meth_set_write_ex(made, socket_write);
        BIO_meth_set_read_ex(made, socket_read);
        BIO_meth_set_ctrl(made, socket_control);
        BIO_meth_set_create(made, socket_create);
        return made;
    }();
    return method;
}

// Takes the oldest queued error, usually the nearest to the cause, and drops the rest.
std::string openssl_error_text()
{
    unsigned long code = ERR_get_error();
    if (code == 0)
        return "TLS failure";
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    ERR_clear_error();
    return buffer;
}

// Two lowercase digits per byte: 0x0a, 0xff gives "0aff".
std::string hex(const unsigned char* data, std::size_t size)
{
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
        out += fmt::format("{:02x}", data[i]);
    return out;
}

// Hashes the DER form of the public key, not the whole certificate, so a renewed certificate with
// the same key keeps its digest. The result is 64 hex digits, or empty when there is no
// certificate or a step fails.
std::string peer_key_digest(SSL* ssl)
{
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (!certificate)
        return {};
    // With a null pointer i2d_PUBKEY allocates the output itself, which is why OPENSSL_free
    // follows. The certificate is borrowed from the session and must not be freed.
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
    if (length <= 0)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    bool ok = EVP_Digest(der, static_cast<std::size_t>(length), digest, &digest_length, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    return ok ? hex(digest, digest_length) : std::string {};
}

// No timeout leaves the timeval at zero, which the kernel takes as "wait without limit". That is
// why a given duration of zero or less is refused instead of passed on.
std::optional<IoError> set_timeout_option(int fd, int option, std::optional<std::chrono::milliseconds> timeout)
{
    timeval value {};
    if (timeout) {
        if (timeout->count() <= 0)
            return IoError::custom(IoKind::InvalidInput, "cannot set a 0 duration timeout");
        // Capped at 4294967295 ms, then split: 1500 ms becomes 1 s and 500000 us.
        auto ms = std::min<long long>(timeout->count(), std::numeric_limits<std::uint32_t>::max());
        value.tv_sec = static_cast<time_t>(ms / 1000);
        value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    }
    if (::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0)
        return IoError::from_errno(errno);
    return std::nullopt;
}

}

// The BIO keeps a raw pointer to link, so State lives on the heap and is not moved. Members are
// destroyed in reverse order: ssl, and the BIO with it, goes before link and the socket.
struct TlsStream::State {
    kemra::UniqueFd socket;
    SocketLink link;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context { nullptr, SSL_CTX_free };
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl { nullptr, SSL_free };

    // SSL_get_error also looks at the thread's error queue, so a leftover entry would distort the
    // next verdict. end_of_stream is not reset, because an ended stream stays ended.
    void before_call()
    {
        ERR_clear_error();
        link.last_errno = 0;
    }
};

// Once the time-out expires, recv fails with EAGAIN, which socket_read marks as retryable.
std::optional<IoError> set_socket_read_timeout(int fd, std::optional<std::chrono::milliseconds> timeout)
{
    return set_timeout_option(fd, SO_RCVTIMEO, timeout);
}

// Exchanges no bytes with the peer; handshake() does that. The socket moves into the state first,
// so every early return gives up the socket together with the OpenSSL objects.
Result<std::unique_ptr<TlsStream>> TlsStream::create(kemra::UniqueFd socket, std::optional<std::string> sni)
{
    auto state = std::make_unique<State>();
    state->socket = std::move(socket);
    state->link.fd = state->socket.get();
    ERR_clear_error();
    state->context.reset(SSL_CTX_new(TLS_client_method()));
    if (!state->context || SSL_CTX_set_min_proto_version(state->context.get(), TLS1_2_VERSION) != 1)
        return CastError::tls({ openssl_error_text() });
    SSL_CTX_set_verify(state->context.get(), SSL_VERIFY_NONE, nullptr);
    state->ssl.reset(SSL_new(state->context.get()));
    if (!state->ssl)
        return CastError::tls({ openssl_error_text() });
    if (sni && SSL_set_tlsext_host_name(state->ssl.get(), sni->c_str()) != 1)
        return CastError::tls({ openssl_error_text() });
    BIO* bio = BIO_new(socket_method());
    if (!bio)
        return CastError::tls({ openssl_error_text() });
    BIO_set_data(bio, &state->link);
    // The session takes over the BIO, and SSL_free releases it. Passing the same BIO for both
    // directions uses up just one reference.
    SSL_set_bio(state->ssl.get(), bio, bio);
    return std::unique_ptr<TlsStream>(new TlsStream(std::move(state)));
}

TlsStream::TlsStream(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// Defined here because State is a complete type only in this file.
TlsStream::~TlsStream() = default;

// Must directly follow the failed call, with that call's result, before another TLS call resets
// the saved state.
IoError TlsStream::last_error(int result)
{
    SocketLink& link = m_state->link;
    switch (SSL_get_error(m_state->ssl.get(), result)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        // A read time-out ends up here: recv gave EAGAIN, the BIO asked for a retry, and the errno
        // is passed on.
        return IoError::from_errno(link.last_errno ? link.last_errno : EAGAIN);
    case SSL_ERROR_ZERO_RETURN:
        return IoError::custom(IoKind::UnexpectedEof, "the device closed the TLS session");
    case SSL_ERROR_SYSCALL:
    case SSL_ERROR_SSL:
    default:
        // The system's error is the most exact, so it comes first, then a bare end of stream. What
        // remains is a protocol failure, described by OpenSSL's queue.
        if (link.last_errno)
            return IoError::from_errno(link.last_errno);
        if (link.end_of_stream)
            return IoError::custom(IoKind::UnexpectedEof, "end of stream");
        return IoError::custom(IoKind::InvalidData, openssl_error_text());
    }
}

Result<void> TlsStream::handshake(std::chrono::milliseconds timeout)
{
    // Non-blocking for the handshake, each wait bounded by what is left of
    // `timeout`: a device that trickles its bytes cannot stretch it read by read.
    int fd = m_state->socket.get();
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return CastError::io(IoError::from_errno(errno));
    auto restore = [&] { ::fcntl(fd, F_SETFL, flags); };
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        m_state->before_call();
        int result = SSL_connect(m_state->ssl.get());
        if (result == 1)
            break;
        int reason = SSL_get_error(m_state->ssl.get(), result);
        if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
            IoError error = last_error(result);
            if (error.kind == IoKind::Interrupted)
                continue;
            restore();
            return CastError::io(std::move(error));
        }
        // Worked out anew each round against the fixed deadline. Rounding up gives a last fraction
        // of a millisecond a real wait; at zero or below, poll is skipped and ready stays 0, which
        // ends in the time-out.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        int ready = 0;
        if (left.count() > 0) {
            // The direction follows OpenSSL's need, not the call: SSL_connect waits for both
            // reading and writing.
            pollfd waiting { fd, static_cast<short>(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0 };
            ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), std::numeric_limits<int>::max())));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0) {
                // Saved first, because the fcntl in restore may change errno.
                int code = errno;
                restore();
                return CastError::io(IoError::from_errno(code));
            }
        }
        if (ready == 0) {
            restore();
            return CastError::timeout(fmt::format("TLS handshake unfinished after {} ms", timeout.count()));
        }
    }
    // Left non-blocking, every later read would end at once as a time-out.
    if (::fcntl(fd, F_SETFL, flags) < 0)
        return CastError::io(IoError::from_errno(errno));
    // The peer's certificate is known only once the handshake is done.
    m_peer_key_sha256 = peer_key_digest(m_state->ssl.get());
    return {};
}

ReadOutcome TlsStream::read(std::span<std::uint8_t> buffer)
{
    // SSL_read takes an int, so a larger buffer is filled only in part.
    auto size = static_cast<int>(std::min<std::size_t>(buffer.size(), std::numeric_limits<int>::max()));
    m_state->before_call();
    int result = SSL_read(m_state->ssl.get(), buffer.data(), size);
    if (result > 0)
        return { static_cast<std::size_t>(result), std::nullopt };
    IoError error = last_error(result);
    // Both a proper TLS close and a bare end of the connection come back as 0 bytes without an
    // error.
    if (error.kind == IoKind::UnexpectedEof)
        return { 0, std::nullopt };
    return { 0, std::move(error) };
}

// Loops until all data is accepted. On an error, part of the data may already have been sent.
std::optional<IoError> TlsStream::write_all(std::span<const std::uint8_t> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        auto size = static_cast<int>(std::min<std::size_t>(data.size() - done, std::numeric_limits<int>::max()));
        m_state->before_call();
        int result = SSL_write(m_state->ssl.get(), data.data() + done, size);
        if (result > 0) {
            done += static_cast<std::size_t>(result);
            continue;
        }
        IoError error = last_error(result);
        // After an interruption, done is unchanged, so SSL_write is repeated with the same pointer
        // and size, as OpenSSL requires of a retry.
        if (error.kind != IoKind::Interrupted)
            return error;
    }
    return std::nullopt;
}

std::optional<IoError> TlsStream::set_read_timeout(std::optional<std::chrono::milliseconds> timeout)
{
    if (auto error = set_socket_read_timeout(m_state->socket.get(), timeout))
        return error;
    // Recorded only after the socket took the new value, so a refused time-out leaves the old one
    // in place.
    m_read_timeout = timeout;
    return std::nullopt;
}

std::string TlsStream::protocol() const
{
    return SSL_get_version(m_state->ssl.get());
}

}
