#pragma once

#include "core/log.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kemra::testing {

// Every line the named loggers write while this object lives.
class CapturedLog {
public:
    explicit CapturedLog(std::initializer_list<const char*> names)
        : m_names(names.begin(), names.end())
        , m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10'000))
    {
        for (const auto& name : m_names)
            log::logger(name)->sinks().push_back(m_sink);
    }
    ~CapturedLog()
    {
        for (const auto& name : m_names) {
            auto& sinks = log::logger(name)->sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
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
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

}
