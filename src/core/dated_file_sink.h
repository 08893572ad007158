#pragma once

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::log {

// How many files moved aside a log folder keeps of one log, and how many bytes
// they may hold together: past either, the oldest go first.
inline constexpr std::size_t MAX_ROTATED_FILES = 100;
inline constexpr std::uintmax_t MAX_ROTATED_BYTES = 20 * 1024 * 1024;

// Appends to <folder>/<stem>.log. A file that would grow past the limit is moved
// aside as <stem>_<local date and time>.log (…_<n>.log for more in one second)
// and a new one begun. The files moved aside are kept within MAX_ROTATED_FILES
// and MAX_ROTATED_BYTES, oldest removed first, when the sink opens and at every
// rotation; older ones by date are left to the log-retention task.
class DatedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    DatedFileSink(std::filesystem::path folder, std::string stem, std::size_t max_bytes,
        std::size_t max_rotated_files = MAX_ROTATED_FILES, std::uintmax_t max_rotated_bytes = MAX_ROTATED_BYTES);
    ~DatedFileSink() override;

    DatedFileSink(const DatedFileSink&) = delete;
    DatedFileSink& operator=(const DatedFileSink&) = delete;

    std::filesystem::path path() const { return m_path; }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    struct Rotated {
        std::string stamp;     // the date and time of its name
        unsigned long index;   // 0 for the first of its second
        std::filesystem::path path;
        std::uintmax_t bytes;
    };

    void open();
    void rotate();
    // This log's files moved aside, oldest first.
    std::vector<Rotated> rotated_files() const;
    void trim(std::vector<Rotated>& files) const;

    std::filesystem::path m_folder;
    std::string m_stem;
    std::filesystem::path m_path;
    std::size_t m_max_bytes;
    std::size_t m_max_rotated_files;
    std::uintmax_t m_max_rotated_bytes;
    std::size_t m_size { 0 };
    std::FILE* m_file { nullptr };
};

}
