/*
 * Locates the player's log file, reads it into lines and picks out those about subtitles. The
 * three public functions share no state and work as a chain: path, then lines, then selection.
 * Failures on the way give a fallback folder or an empty list, never an error for the caller to
 * handle.
 */
#include "mpv_core/player_log.h"

#include "shell/app_handle.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace kemra::mpv_core {

namespace {

constexpr std::size_t SCAN_LINES = 8000;
constexpr std::size_t MAX_SELECTED = 2000;
constexpr std::array<std::string_view, 11> SUBTITLE_KEYWORDS { "sub", "sid", "ass", "osd", "track", "refresh",
    "fontselect", "srt", "vtt", "subrip", "mov_text" };

// Keywords match as plain substrings, so "pass" counts through "ass" and "subsystem" through
// "sub". Lower-casing touches ASCII letters alone, which leaves the other bytes of UTF-8 text
// intact.
bool mentions_subtitles(std::string_view line)
{
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::any_of(SUBTITLE_KEYWORDS.begin(), SUBTITLE_KEYWORDS.end(),
        [&](std::string_view keyword) { return lower.find(keyword) != std::string::npos; });
}

}

std::vector<std::string> select_subtitle_lines(const std::vector<std::string>& lines, std::size_t tail)
{
    // A small tail does not narrow the scan: with 10000 lines and a tail of 400 the window is
    // 8000, and the first 2000 lines are skipped.
    std::size_t window = std::max(tail, SCAN_LINES);
    auto first = lines.size() > window ? lines.end() - static_cast<std::ptrdiff_t>(window) : lines.begin();
    std::vector<std::string> selected;
    std::copy_if(first, lines.end(), std::back_inserter(selected), [](const std::string& line) {
        return mentions_subtitles(line);
    });
    if (selected.size() > MAX_SELECTED)
        selected.erase(selected.begin(), selected.end() - static_cast<std::ptrdiff_t>(MAX_SELECTED));
    return selected;
}

std::filesystem::path mpv_log_path(shell::AppHandle& app)
{
    std::error_code error;
    auto folder = app.paths().logs;
    // The comma expression tests the error code, not the call's result, because create_directories
    // returns false for a folder that already exists.
    if (folder.empty() || (std::filesystem::create_directories(folder, error), error))
        folder = std::filesystem::temp_directory_path(error);
    return folder / "mpv.log";
}

std::vector<std::string> read_log_lines(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && file.fail())
        return {};
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return {};
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto length = end - start;
        // A '\r' is dropped only in front of a '\n': "a\r\nb\r" gives "a" and "b\r". Empty lines
        // are kept, but a final newline adds no extra line.
        if (length > 0 && end < text.size() && text[end - 1] == '\r')
            --length;
        lines.emplace_back(text, start, length);
        start = end + 1;
    }
    return lines;
}

}
