#include "core/dated_file_sink.h"

#include <fmt/chrono.h>

#include <ctime>
#include <system_error>

namespace kemra::log {

DatedFileSink::DatedFileSink(std::filesystem::path folder, std::string stem, std::size_t max_bytes)
    : m_folder(std::move(folder))
    , m_stem(std::move(stem))
    , m_path(m_folder / (m_stem + ".log"))
    , m_max_bytes(max_bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(m_folder, ignored);
    open();
}

DatedFileSink::~DatedFileSink()
{
    if (m_file)
        std::fclose(m_file);
}

void DatedFileSink::open()
{
    m_file = std::fopen(m_path.c_str(), "ab");
    std::error_code error;
    auto size = std::filesystem::file_size(m_path, error);
    m_size = error ? 0 : static_cast<std::size_t>(size);
}

void DatedFileSink::rotate()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    auto base = fmt::format("{}_{:%Y-%m-%d_%H-%M-%S}", m_stem, local);
    auto target = m_folder / (base + ".log");
    for (int n = 1; std::filesystem::exists(target); ++n)
        target = m_folder / fmt::format("{}_{}.log", base, n);
    std::error_code ignored;
    std::filesystem::rename(m_path, target, ignored);
    open();
}

void DatedFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    if (m_size > 0 && m_size + formatted.size() > m_max_bytes)
        rotate();
    if (!m_file)
        return;
    std::fwrite(formatted.data(), 1, formatted.size(), m_file);
    std::fflush(m_file);
    m_size += formatted.size();
}

void DatedFileSink::flush_()
{
    if (m_file)
        std::fflush(m_file);
}

}
