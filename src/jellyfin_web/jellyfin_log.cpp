/*
 * Builds and appends debug log text; the two writing functions return at once while the debug flag
 * is off. jellyfin_log stamps one message and hands it to rotate_jellyfin_log, which moves an
 * oversized file aside, then opens, writes and closes the file on each call. page_log_batch only
 * builds text and does not touch the file.
 */
#include "jellyfin_web/jellyfin_log.h"

#include "core/redact.h"
#include "jellyfin_web/jellyfin_embed_state.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace kemra::jellyfin_web {

namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string local_timestamp()
{
    auto now = std::chrono::system_clock::now();
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    return fmt::format("{:%Y-%m-%d %H:%M:%S}.{:03}", local, millis);
}

// Cut at the limit, never inside a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // With limit 4, "abc€" (6 bytes) has a continuation byte at index 4, so end steps back to 3
    // and the result is "abc".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}

void rotate_jellyfin_log(const JellyfinEmbedState& state, const std::filesystem::path& folder, std::string_view text)
{
    if (!state.debug_logging.load(std::memory_order_relaxed) || folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto file = folder / JELLYFIN_LOG_FILE;
    // A missing file sets error, so the rename is skipped and fopen creates it; a failed rename is
    // ignored and the append goes to the old file.
    auto size = std::filesystem::file_size(file, error);
    if (!error && size > JELLYFIN_LOG_LIMIT_BYTES)
        std::filesystem::rename(file, folder / JELLYFIN_LOG_BACKUP, error);
    std::unique_ptr<std::FILE, FileClose> out(std::fopen(file.c_str(), "ab"));
    if (!out)
        return;
    std::string whole(text);
    if (whole.empty() || whole.back() != '\n')
        whole.push_back('\n');
    (void)std::fwrite(whole.data(), 1, whole.size(), out.get());
}

void jellyfin_log(
    const JellyfinEmbedState& state, const std::filesystem::path& folder, std::string_view level, std::string_view message)
{
    if (!state.debug_logging.load(std::memory_order_relaxed))
        return;
    rotate_jellyfin_log(state, folder, fmt::format("[{}] [BRIDGE] [{}] {}\n", local_timestamp(), level, message));
}

std::string page_log_batch(const std::vector<std::string>& lines)
{
    std::string batch;
    for (const auto& line : lines) {
        auto masked = redact_text(cut_utf8(line, PAGE_LOG_LINE_BYTES));
        // The 1 counts the newline. The first line that would overflow ends the batch, and the
        // lines after it are dropped even if shorter.
        if (batch.size() + masked.size() + 1 > PAGE_LOG_BATCH_BYTES)
            break;
        batch += masked;
        batch.push_back('\n');
    }
    return batch;
}

}
