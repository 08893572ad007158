#include "core/log.h"

#include "core/dated_file_sink.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>
#include <vector>

namespace kemra::log {

namespace {

// The process-wide log outputs. Guarded because modules create their loggers
// lazily from any thread.
struct Outputs {
    std::mutex mutex;
    std::vector<spdlog::sink_ptr> sinks { std::make_shared<spdlog::sinks::stdout_sink_mt>() };
    std::shared_ptr<DatedFileSink> file;
    spdlog::level::level_enum level = spdlog::level::info;
};

Outputs& outputs()
{
    static Outputs instance;
    return instance;
}

constexpr const char* PATTERN = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [%n] %v";

}

void init(const LogConfig& config)
{
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    out.sinks.clear();
    out.file.reset();
    if (config.to_stdout) {
        auto mode = config.stdout_colours ? spdlog::color_mode::automatic : spdlog::color_mode::never;
        out.sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode));
    }
    if (!config.folder.empty()) {
        out.file = std::make_shared<DatedFileSink>(config.folder, config.file_stem, config.max_file_bytes);
        out.sinks.push_back(out.file);
    }
    for (auto& sink : out.sinks)
        sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(PATTERN, spdlog::pattern_time_type::local));
    out.level = config.level;
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& existing) {
        existing->sinks() = out.sinks;
        existing->set_level(out.level);
    });
}

std::shared_ptr<spdlog::logger> logger(const std::string& name)
{
    if (auto existing = spdlog::get(name))
        return existing;
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    if (auto existing = spdlog::get(name))
        return existing;
    auto created = std::make_shared<spdlog::logger>(name, out.sinks.begin(), out.sinks.end());
    created->set_level(out.level);
    created->flush_on(spdlog::level::warn);
    spdlog::register_logger(created);
    return created;
}

void set_level(const std::string& name, spdlog::level::level_enum level)
{
    logger(name)->set_level(level);
}

std::filesystem::path current_file()
{
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    return out.file ? out.file->path() : std::filesystem::path {};
}

}
