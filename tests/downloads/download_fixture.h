#pragma once

#include "downloads/downloader.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace kemra::downloads::testing_support {

// Collects the events of a download; the clock moves one second per look,
// so every chunk or line is past the progress interval.
struct EventLog {
    std::mutex mutex;
    std::vector<DownloadEvent> events;
    std::atomic<std::int64_t> ticks { 0 };
    std::function<void(const DownloadEvent&)> also;

    DownloadEnvironment environment()
    {
        DownloadEnvironment environment;
        environment.emit = [this](const DownloadEvent& event) {
            {
                std::lock_guard lock(mutex);
                events.push_back(event);
            }
            if (also)
                also(event);
        };
        environment.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(++ticks)); };
        environment.limits = { std::chrono::seconds(5), 1024, std::chrono::seconds(1) };
        return environment;
    }

    std::vector<DownloadEvent> snapshot()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that differ by position, so a piece in the wrong place shows.
inline std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

}
