/*
 * Deletes old log files from one folder, judged by their last write time. log_retention_task
 * fetches the stored number of days, and prune_log_folder turns it into one cut-off instant before
 * it looks at any entry. Each entry must then pass the tests of name, kind and age, in that order,
 * to be removed.
 */
#include "log_retention/log_retention.h"

#include "settings/read_setting.h"
#include "shell/app_handle.h"

#include <chrono>

namespace kemra::log_retention {

namespace {

using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;

// The instant `days` before `now`, or none when it would lie before the
// earliest time the file clock can hold (nothing can be older then).
std::optional<std::filesystem::file_time_type> cut_off(std::filesystem::file_time_type now, std::uint64_t days)
{
    using Clock = std::filesystem::file_time_type::clock;
    auto available = std::chrono::floor<Days>(now - std::filesystem::file_time_type::min()).count();
    // Compared as day counts first, because the conversion and subtraction below could overflow
    // for a huge `days`.
    if (available < 0 || days > static_cast<std::uint64_t>(available))
        return std::nullopt;
    return now - std::chrono::duration_cast<Clock::duration>(Days(static_cast<std::int64_t>(days)));
}

}

std::uint64_t retention_days(const std::optional<Json>& setting)
{
    return settings::as_non_negative_integer(setting).value_or(DEFAULT_RETENTION_DAYS);
}

bool is_log_file_name(const std::filesystem::path& file_name)
{
    auto extension = file_name.extension().string();
    if (extension == ".log" || extension == ".bak")
        return true;
    // In "app.log.1" the extension is ".1", so the whole name is searched. Upper case does not
    // match: "APP.LOG" is kept.
    return file_name.filename().string().find(".log") != std::string::npos;
}

void prune_log_folder(const std::filesystem::path& folder, std::uint64_t days, std::filesystem::file_time_type now)
{
    // Without this, 0 days would put the cut-off at `now` and delete the logs instead of keeping
    // them.
    if (days == 0)
        return;
    auto oldest_kept = cut_off(now, days);
    if (!oldest_kept)
        return;

    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;
    // Stepped by hand because the increment of a range-based loop would throw on an error.
    for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
        if (error)
            return;
        const auto& entry = *entries;
        // Only the entry's own name decides, never the folder's path, and only
        // regular files themselves (no links, no folders) are deleted.
        if (!is_log_file_name(entry.path().filename()))
            continue;
        std::error_code ignored;
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored))
            continue;
        auto written = std::filesystem::last_write_time(entry.path(), ignored);
        // On failure last_write_time returns the earliest possible time, which would look old
        // enough to delete, so the error is tested first. A file written exactly at the cut-off is
        // kept.
        if (ignored || written >= *oldest_kept)
            continue;
        std::filesystem::remove(entry.path(), ignored);
    }
}

void log_retention_task(shell::AppHandle& app)
{
    const auto& folder = app.paths().logs;
    if (folder.empty())
        return;
    auto days = retention_days(settings::read_settings_member(app, "logRetentionDays"));
    prune_log_folder(folder, days, std::filesystem::file_time_type::clock::now());
}

}
