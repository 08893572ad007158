#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kemra::net {
class HttpClient;
}

namespace kemra::jellyfin_web {

// The session reports on their way to the server: one client, made on first
// use and shared for the life of the process, sends them in the order they
// were made, so a stop always reaches the server before the next start.
class ReportQueue {
public:
    using Job = std::function<void(net::HttpClient* client)>;
    // Runs `drain` somewhere off the calling thread (the task runtime).
    using Spawner = std::function<void(std::function<void()> drain)>;

    ReportQueue();
    ~ReportQueue();
    ReportQueue(const ReportQueue&) = delete;
    ReportQueue& operator=(const ReportQueue&) = delete;

    void push(const Spawner& spawn, Job job);

private:
    void drain();

    std::mutex m_mutex;
    std::deque<Job> m_jobs;
    bool m_draining { false };
    bool m_client_tried { false };
    std::unique_ptr<net::HttpClient> m_client;
};

}
