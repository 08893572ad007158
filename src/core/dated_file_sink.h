#pragma once

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace kemra::log {

// Appends to <folder>/<stem>.log. A file that would grow past the limit is moved
// aside as <stem>_<local date and time>.log and a new one begun. Nothing is ever
// deleted here: old files are removed by the log-retention task.
class DatedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    DatedFileSink(std::filesystem::path folder, std::string stem, std::size_t max_bytes);
    ~DatedFileSink() override;

    DatedFileSink(const DatedFileSink&) = delete;
    DatedFileSink& operator=(const DatedFileSink&) = delete;

    std::filesystem::path path() const { return m_path; }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    void open();
    void rotate();

    std::filesystem::path m_folder;
    std::string m_stem;
    std::filesystem::path m_path;
    std::size_t m_max_bytes;
    std::size_t m_size { 0 };
    std::FILE* m_file { nullptr };
};

}
