/*
 * Ends TLS in front of a plain HTTP server on loopback, with certificates made afresh for each
 * instance. The constructor creates an authority, signs a server certificate with it, writes the
 * authority's certificate to a file for clients to trust and then starts listening. The serve
 * method takes one request per connection, forwards it unencrypted and sends the answer back
 * encrypted until the backend ends it.
 */
#include "fakes/fake_tls_front.h"
#include "fakes/tls_setup.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <cstdio>
#include <stdexcept>

namespace kemra::fakes {

namespace {

void check(bool ok, const char* what)
{
    check_setup(ok, "fake TLS", what);
}

Key new_key()
{
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    // No configuration database is attached, so value must be complete in itself. The subject's
    // key must be set already, since "hash" is computed from it.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Certificate new_certificate(EVP_PKEY* key, const std::string& common_name, long serial)
{
    Certificate certificate(X509_new(), X509_free);
    check(certificate != nullptr, "certificate");
    // Versions count from zero, so 2 means X.509 v3, which extensions need.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Starts a day back so that a clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    return certificate;
}

}

struct FakeTlsFront::Tls {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context { nullptr, SSL_CTX_free };
};

FakeTlsFront::FakeTlsFront(std::uint16_t backend_port, std::vector<std::string> names, std::filesystem::path ca_file)
    : m_backend_port(backend_port)
    , m_ca_file(std::move(ca_file))
    , m_tls(std::make_unique<Tls>())
{
    auto ca_key = new_key();
    auto ca = new_certificate(ca_key.get(), "Kemra Test Authority", 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server certificate's "keyid" below is taken from this identifier, so it must be added
    // first.
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // The signature covers the fields and extensions, so it comes after them.
    check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "authority signature");

    auto key = new_key();
    auto leaf = new_certificate(key.get(), names.empty() ? "localhost" : names.front(), 2);
    X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
    std::string alt_names = "IP:127.0.0.1";
    for (const auto& name : names)
        alt_names += ",DNS:" + name;
    add_extension(leaf.get(), ca.get(), NID_subject_alt_name, alt_names);
    add_extension(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_extension(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid");
    check(X509_sign(leaf.get(), ca_key.get(), EVP_sha256()) > 0, "server signature");

    FILE* file = std::fopen(m_ca_file.c_str(), "w");
    check(file != nullptr, "authority file");
    PEM_write_X509(file, ca.get());
    std::fclose(file);

    m_tls->context.reset(SSL_CTX_new(TLS_server_method()));
    check(m_tls->context != nullptr, "context");
    check(SSL_CTX_use_certificate(m_tls->context.get(), leaf.get()) == 1, "server certificate");
    // The context takes its own references, so the local key and certificate may go when the
    // constructor ends.
    check(SSL_CTX_use_PrivateKey(m_tls->context.get(), key.get()) == 1, "server key");
    // Only HTTP/1.1 is spoken behind the front.
    static const unsigned char HTTP11[] = { 8, 'h', 't', 't', 'p', '/', '1', '.', '1' };
    SSL_CTX_set_alpn_select_cb(
        m_tls->context.get(),
        [](SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in, unsigned in_length,
            void*) {
            unsigned char* selected = nullptr;
            // The list is length-prefixed, 8 for the eight characters of http/1.1. A client that
            // offers only other protocols gets no ALPN answer and the handshake goes on.
            if (SSL_select_next_proto(&selected, out_length, HTTP11, sizeof HTTP11, in, in_length)
                != OPENSSL_NPN_NEGOTIATED)
                return SSL_TLSEXT_ERR_NOACK;
            *out = selected;
            return SSL_TLSEXT_ERR_OK;
        },
        nullptr);

    m_listener = std::make_unique<LoopbackListener>([this](Fd client) { serve(std::move(client)); });
}

FakeTlsFront::~FakeTlsFront()
{
    // Ends the listener while the TLS context its connections use still exists.
    m_listener.reset();
}

void FakeTlsFront::serve(Fd client)
{
    TlsSession ssl = accept_tls(m_tls->context.get(), client.get(), m_listener->stop());
    if (!ssl)
        return;

    // One request head; the fakes behind answer GET requests without bodies.
    std::string head;
    char buffer[16384];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Bytes OpenSSL has already decrypted no longer show on the socket, so waiting there first
        // could stall with data at hand.
        if (SSL_pending(ssl.get()) == 0 && !wait_readable(client.get(), m_listener->stop(), 10'000))
            return;
        int got = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    Fd backend = connect_loopback(m_backend_port);
    if (!backend || !send_all(backend.get(), head))
        return;
    std::string answer;
    while (recv_some(backend.get(), m_listener->stop(), answer)) {
        if (SSL_write(ssl.get(), answer.data(), static_cast<int>(answer.size())) <= 0)
            return;
        // Emptied because recv_some appends; otherwise earlier bytes would be sent again.
        answer.clear();
    }
    // Sends the close notice, which tells the client the answer ended and wasn't cut off.
    SSL_shutdown(ssl.get());
}

}
