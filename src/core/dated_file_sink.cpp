/*
 * Appends log messages to a current file and moves it aside under a dated name before a message
 * would take it past the limit. The folder is the only record of the files moved aside:
 * rotated_files() reads their names into a sorted list, and trim() deletes from its front until
 * count and bytes fit. m_size follows the current file's length, so a write need not ask the disk.
 * spdlog's base_sink calls sink_it_ and flush_ with its mutex held, which also guards m_file and
 * m_size.
 */
#include "core/dated_file_sink.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <optional>
#include <system_error>
#include <tuple>

namespace kemra::log {

namespace {

// "2026-12-19_05-35-00"
constexpr std::size_t STAMP_LENGTH = 19;

bool is_stamp(std::string_view text)
{
    if (text.size() != STAMP_LENGTH)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Either separator is accepted at each of these places, and digits are not checked for
        // range.
        bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator ? !(text[i] == '-' || text[i] == '_') : !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

}

DatedFileSink::DatedFileSink(std::filesystem::path folder, std::string stem, std::size_t max_bytes,
    std::size_t max_rotated_files, std::uintmax_t max_rotated_bytes)
    : m_folder(std::move(folder))
    , m_stem(std::move(stem))
    , m_path(m_folder / (m_stem + ".log"))
    , m_max_bytes(max_bytes)
    , m_max_rotated_files(max_rotated_files)
    , m_max_rotated_bytes(max_rotated_bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(m_folder, ignored);
    auto files = rotated_files();
    trim(files);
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
    // Append mode keeps an earlier run's text, so the count starts at the length found, not at
    // zero.
    m_size = error ? 0 : static_cast<std::size_t>(size);
}

std::vector<DatedFileSink::Rotated> DatedFileSink::rotated_files() const
{
    std::vector<Rotated> files;
    std::error_code error;
    std::filesystem::directory_iterator entries(m_folder, error);
    if (error)
        return files;
    const std::string prefix = m_stem + "_";
    for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
        if (error)
            break;
        std::string name = entries->path().filename().string();
        std::string_view rest(name);
        if (!rest.starts_with(prefix) || !rest.ends_with(".log"))
            continue;
        rest.remove_prefix(prefix.size());
        rest.remove_suffix(4);
        // Keeps other logs out: for the stem "app", "app_net_2026-12-19_05-35-00.log" has the
        // prefix too, but "net_" begins no stamp.
        if (!is_stamp(rest.substr(0, STAMP_LENGTH)))
            continue;
        auto stamp = rest.substr(0, STAMP_LENGTH);
        rest.remove_prefix(STAMP_LENGTH);
        unsigned long index = 0;
        if (!rest.empty()) {
            if (rest.size() < 2 || rest[0] != '_')
                continue;
            auto [end_of_number, failed] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), index);
            // The number must reach the end of the name, so "_2" counts and "_2b" is passed over.
            if (failed != std::errc() || end_of_number != rest.data() + rest.size())
                continue;
        }
        std::error_code ignored;
        // is_regular_file follows links, hence the separate test for a symlink.
        if (!entries->is_regular_file(ignored) || entries->is_symlink(ignored))
            continue;
        auto bytes = entries->file_size(ignored);
        files.push_back({ std::string(stamp), index, entries->path(), ignored ? 0 : bytes });
    }
    // Stamps have a fixed width with the year first, so text order is date order. The index is
    // compared as a number, which puts 10 after 9.
    std::sort(files.begin(), files.end(),
        [](const Rotated& a, const Rotated& b) { return std::tie(a.stamp, a.index) < std::tie(b.stamp, b.index); });
    return files;
}

void DatedFileSink::trim(std::vector<Rotated>& files) const
{
    std::uintmax_t total = 0;
    for (const auto& file : files)
        total += file.bytes;
    std::size_t first_kept = 0;
    auto over = [&] { return files.size() - first_kept > m_max_rotated_files || total > m_max_rotated_bytes; };
    while (first_kept < files.size() && over()) {
        std::error_code ignored;
        std::filesystem::remove(files[first_kept].path, ignored);
        // Subtracted even when the removal failed, so the loop ends; a file still there is listed
        // again next time. With a limit of 20 MiB, three files of 8 MiB lose the oldest and keep
        // 16 MiB.
        total -= files[first_kept].bytes;
        ++first_kept;
    }
    files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(first_kept));
}

void DatedFileSink::rotate()
{
    // An open handle would follow the renamed file, so it is closed before open() makes a new one.
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    auto stamp = fmt::format("{:%Y-%m-%d_%H-%M-%S}", local);
    auto files = rotated_files();
    // One past the last of this second, so a name freed by trimming is never
    // taken again by a newer file that would then sort as older.
    std::optional<unsigned long> last;
    for (const auto& file : files) {
        if (file.stamp == stamp)
            last = std::max(last.value_or(0), file.index);
    }
    // No file of this second gives 0, which the name leaves out; indexes 0 and 1 give 2. A name in
    // use must not be picked, since rename would replace that file.
    unsigned long index = last ? *last + 1 : 0;
    auto name = index ? fmt::format("{}_{}_{}.log", m_stem, stamp, index) : fmt::format("{}_{}.log", m_stem, stamp);
    auto target = m_folder / name;
    std::error_code error;
    std::filesystem::rename(m_path, target, error);
    if (!error) {
        files.push_back({ stamp, index, target, m_size });
        trim(files);
    }
    // Runs after a failed rename too: logging then goes on at the end of the same file.
    open();
}

void DatedFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    // With a limit of 100 and 90 bytes written, a message of 10 still fits and one of 20 rotates.
    // An empty file is not rotated, so a message larger than the limit is written whole.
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
