#pragma once

#include "fakes/loopback_listener.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kemra::fakes {

// A TLS server on 127.0.0.1 in front of a plain loopback HTTP server: it
// accepts TLS with a certificate for `names` (and 127.0.0.1) issued by a test
// authority made on the spot, reads one request head, hands the request to the
// server on `backend_port` and sends its answer back until the server closes.
// The authority's certificate is written to `ca_file` for clients to trust.
class FakeTlsFront {
public:
    FakeTlsFront(std::uint16_t backend_port, std::vector<std::string> names, std::filesystem::path ca_file);
    ~FakeTlsFront();
    FakeTlsFront(const FakeTlsFront&) = delete;
    FakeTlsFront& operator=(const FakeTlsFront&) = delete;

    std::uint16_t port() const { return m_listener->port(); }
    const std::filesystem::path& ca_file() const { return m_ca_file; }

    struct Tls;

private:
    void serve(Fd client);

    std::uint16_t m_backend_port;
    std::filesystem::path m_ca_file;
    std::unique_ptr<Tls> m_tls;
    // Last: its connections use the members above until it is gone.
    std::unique_ptr<LoopbackListener> m_listener;
};

}
