#pragma once

#include <spdlog/spdlog.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace kemra::log {

// Every output cuts a longer line there and notes how many bytes it dropped.
inline constexpr std::size_t MAX_LINE_BYTES = 16 * 1024;

struct LogConfig {
    std::filesystem::path folder;      // where kemra.log lives; empty: standard output only
    std::string file_stem = "kemra";   // the file is <stem>.log
    std::size_t max_file_bytes = 40'000;
    bool to_stdout = true;
    bool stdout_colours = true;        // level colours on standard output when it is a terminal
    spdlog::level::level_enum level = spdlog::level::info;
};

// Sends every logger's lines to the configured outputs. Call once at start-up,
// before worker threads exist; loggers made earlier are moved over too.
void init(const LogConfig& config);

// The named logger of one module ("kemra::shell", "kemra::mpv_core", ...).
std::shared_ptr<spdlog::logger> logger(const std::string& name);

// Lowers or raises one module's filter (the SQL service logs warnings only).
void set_level(const std::string& name, spdlog::level::level_enum level);

// The log file currently written, empty when logging to standard output only.
std::filesystem::path current_file();

}
