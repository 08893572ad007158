#pragma once

#include "fakes/loopback_listener.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::fakes {

// A SOCKS5 proxy on 127.0.0.1 that insists on user name and password
// authentication and relays CONNECT requests. Host names are resolved by the
// proxy: every name maps to 127.0.0.1, so a test can use a name that only the
// proxy knows and prove the request went through it.
class FakeSocks5Proxy {
public:
    FakeSocks5Proxy(std::string user, std::string password);
    ~FakeSocks5Proxy();
    FakeSocks5Proxy(const FakeSocks5Proxy&) = delete;
    FakeSocks5Proxy& operator=(const FakeSocks5Proxy&) = delete;

    std::uint16_t port() const { return m_listener.port(); }

    struct Record {
        bool authenticated { false };
        std::string user;
        std::string target_host; // as the client named it
        std::uint16_t target_port { 0 };
    };
    std::vector<Record> records() const;
    // Also called with every record as it is made, on the connection's thread.
    void on_record(std::function<void(const Record&)> listener);

private:
    void serve(Fd client);
    bool handshake(int fd, Record& record);
    void relay(int client, int upstream);

    std::string m_user;
    std::string m_password;
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
    std::function<void(const Record&)> m_on_record;
    // Last: its connections use the members above until it is gone.
    LoopbackListener m_listener;
};

}
