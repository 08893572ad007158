#pragma once

#include "downloads/download_control.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>

namespace kemra::downloads {

inline constexpr const char* DOWNLOAD_NOT_FOUND = "Download not found or already finished";

// The running downloads of the process, by id, each with the sending end of
// its control channel, and the threads that carry them. A managed state:
// dropping it stops every download where it stands (no final events, files
// kept) and waits for their threads.
class ActiveDownloads {
public:
    ActiveDownloads() = default;
    ~ActiveDownloads();
    ActiveDownloads(const ActiveDownloads&) = delete;
    ActiveDownloads& operator=(const ActiveDownloads&) = delete;

    // Registers a new channel for the id, replacing (and so closing) the
    // channel of an earlier download of that id; answers the receiving end.
    std::unique_ptr<ControlReceiver> register_download(const std::string& id);

    // Writes the value to the id's channel. False when the id is not registered.
    bool send(const std::string& id, ControlValue value);

    // Takes the id's entry out, but only while it still is `own`'s channel: a
    // newer download of the same id keeps its entry.
    void remove_own(const std::string& id, const ControlReceiver& own);

    bool contains(const std::string& id) const;

    // Runs the work on a thread of its own; its stop token is requested when
    // this object goes.
    void start(std::function<void(std::stop_token)> work);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<ControlSender>> m_senders;

    struct Worker {
        std::jthread thread;
        std::shared_ptr<bool> done;
    };
    std::mutex m_workers_mutex;
    std::list<Worker> m_workers;
};

}
