#pragma once

#include "core/log.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra::testing {

// The one sink a capture adds to a logger, and leaves there: captures come
// and go inside it, under its lock, while threads a test started may still be
// writing lines (a logger's own list of sinks must not change meanwhile).
class CaptureHub final : public spdlog::sinks::dist_sink_mt {
public:
    static std::shared_ptr<CaptureHub> of(spdlog::logger& logger)
    {
        for (const auto& sink : logger.sinks()) {
            if (auto hub = std::dynamic_pointer_cast<CaptureHub>(sink))
                return hub;
        }
        auto hub = std::make_shared<CaptureHub>();
        logger.sinks().push_back(hub);
        return hub;
    }
};

// Every line the named loggers write while this object lives; with a level,
// the loggers let lines of that level through until it is dropped.
class CapturedLog {
public:
    explicit CapturedLog(std::initializer_list<const char*> names, std::optional<spdlog::level::level_enum> level = std::nullopt)
        : m_names(names.begin(), names.end())
        , m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10'000))
    {
        for (const auto& name : m_names) {
            auto logger = log::logger(name);
            CaptureHub::of(*logger)->add_sink(m_sink);
            m_levels.push_back(logger->level());
            if (level)
                logger->set_level(*level);
        }
    }
    ~CapturedLog()
    {
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            auto logger = log::logger(m_names[i]);
            CaptureHub::of(*logger)->remove_sink(m_sink);
            logger->set_level(m_levels[i]);
        }
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() const
    {
        std::string all;
        for (const auto& line : m_sink->last_formatted())
            all += line;
        return all;
    }

private:
    std::vector<std::string> m_names;
    std::vector<spdlog::level::level_enum> m_levels;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

}
