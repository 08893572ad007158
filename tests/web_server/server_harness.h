#pragma once

#include "core/json.h"
#include "web_server/remote_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::testing {

// A remote server with recorded events, a fixed token and address, bind
// retries that do not sleep and a clock the test moves.
class ServerHarness {
public:
    struct Event {
        std::string name;
        Json payload;
    };

    static constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef";

    explicit ServerHarness(web_server::ServerLimits limits = {})
    {
        web_server::ServerEnvironment environment;
        environment.emit = [this](std::string_view name, const Json& payload) {
            {
                std::lock_guard lock(m_mutex);
                m_events.push_back({ std::string(name), payload });
            }
            m_changed.notify_all();
        };
        environment.token = [] { return std::string(TOKEN); };
        environment.local_ip = [this] {
            std::lock_guard lock(m_mutex);
            return m_local_ip;
        };
        environment.sleep = [this](std::chrono::milliseconds) {
            ++sleeps;
            if (on_sleep)
                on_sleep();
        };
        environment.now = [this] {
            std::lock_guard lock(m_mutex);
            return m_now;
        };
        environment.limits = limits;
        server = std::make_unique<web_server::RemoteServer>(std::move(environment));
    }

    // Starts on a free port and answers the port bound.
    std::uint16_t start_any()
    {
        auto status = server->start(0);
        if (!status || !status.value().running)
            throw std::runtime_error("the server did not start");
        return status.value().port;
    }

    void advance(std::chrono::steady_clock::duration step)
    {
        std::lock_guard lock(m_mutex);
        m_now += step;
    }

    std::vector<Event> events(const std::string& name) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Event> found;
        for (const auto& event : m_events) {
            if (event.name == name)
                found.push_back(event);
        }
        return found;
    }

    // Waits until `count` events of that name have been raised.
    bool wait_events(const std::string& name, std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            return static_cast<std::size_t>(std::count_if(m_events.begin(), m_events.end(),
                       [&](const Event& event) { return event.name == name; }))
                >= count;
        });
    }

    std::atomic<int> sleeps { 0 };
    std::function<void()> on_sleep;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::string m_local_ip { "127.0.0.1" };
    std::chrono::steady_clock::time_point m_now { std::chrono::steady_clock::time_point() + std::chrono::hours(1) };

public:
    // Last: its thread raises events into the members above until it is gone.
    std::unique_ptr<web_server::RemoteServer> server;
};

// A port no one listens on right now.
inline std::uint16_t unused_port()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, { boost::asio::ip::address_v4::loopback(), 0 });
    return acceptor.local_endpoint().port();
}

}
