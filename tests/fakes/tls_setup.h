#pragma once

#include "fakes/socket_util.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kemra::fakes {

// Owners of the OpenSSL objects the TLS fakes make at start.
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

using TlsSession = std::unique_ptr<SSL, decltype(&SSL_free)>;

// The server side of one accepted connection once its handshake is done
// (within 10 s); none when it failed or the server stopped first.
inline TlsSession accept_tls(SSL_CTX* context, int fd, const StopPipe& stop)
{
    TlsSession ssl(SSL_new(context), SSL_free);
    if (!ssl)
        return ssl;
    SSL_set_fd(ssl.get(), fd);
    if (!wait_readable(fd, stop, 10'000) || SSL_accept(ssl.get()) != 1)
        ssl.reset();
    return ssl;
}

// A fake that cannot set itself up ends the test with `who` and `what`.
inline void check_setup(bool ok, const char* who, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string(who) + " set-up failed: " + what);
}

}
