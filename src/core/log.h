#pragma once

#include <spdlog/spdlog.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    bool stream = true;                // the stream output (below) among the outputs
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

// The stream: while someone is attached, the lines the outputs get are also
// kept for them as records, at most STREAM_BATCH_LIMIT at a time; lines that
// find it full are only counted. While nobody is attached a line costs the
// stream one atomic load.
inline constexpr std::size_t STREAM_BATCH_LIMIT = 500;

struct StreamRecord {
    spdlog::level::level_enum level { spdlog::level::info };
    std::string target; // the logger's name
    std::string message;
};

struct StreamBatch {
    std::vector<StreamRecord> records;
    std::size_t dropped { 0 };
};

// `wake` is called (on the logging thread) when a line arrives and no batch
// is waiting to be taken since the last take; it must not block or log.
void attach_stream(std::function<void()> wake);
// Drops what is kept; lines are no longer kept.
void detach_stream();
bool stream_attached();
// What was kept since the last take, and how many lines found it full.
StreamBatch take_stream_batch();

// Lines logged on this thread while one lives do not reach the stream: the
// delivery of the stream's own records must not feed it.
class StreamSilence {
public:
    StreamSilence();
    ~StreamSilence();
    StreamSilence(const StreamSilence&) = delete;
    StreamSilence& operator=(const StreamSilence&) = delete;
};

}
