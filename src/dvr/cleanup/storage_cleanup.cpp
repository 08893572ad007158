#include "core/log.h"
#include "dvr/cleanup/cleanup_manager.h"
#include "dvr/cleanup/contained_file.h"
#include "dvr/cleanup/finished_recordings.h"
#include "dvr/logger.h"
#include "dvr/recordings.h"
#include "dvr/settings.h"
#include "dvr/thumbnail/thumbnail.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace kemra::dvr {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t DAY_SECS = 86'400;
// Above this share of the volume in use, the oldest recordings go whatever the quota.
constexpr double EMERGENCY_USED_PERCENT = 90.0;

// A recording the user kept, or one that ended less than a day ago, is never deleted.
bool is_protected(const FinishedRecording& recording, std::int64_t now)
{
    std::int64_t age = 0;
    if (__builtin_sub_overflow(now, recording.ended, &age))
        return true;
    return recording.kept_by_user || age < DAY_SECS;
}

std::string utc_date(std::int64_t seconds)
{
    auto instant = static_cast<std::time_t>(seconds);
    std::tm parts {};
    if (::gmtime_r(&instant, &parts) == nullptr)
        return {};
    return fmt::format("{:%Y-%m-%d}", parts);
}

std::vector<FinishedRecording> oldest_first(const std::vector<FinishedRecording>& listed)
{
    auto recordings = listed;
    std::stable_sort(recordings.begin(), recordings.end(),
        [](const FinishedRecording& a, const FinishedRecording& b) { return a.ended < b.ended; });
    return recordings;
}

// What one run works with, fixed at its start. The recordings are listed
// once; a row a step deletes leaves the list, so no later step sees it again.
struct Run {
    const CleanupManager& manager;
    const DvrDatabase& db;
    fs::path folder;
    std::optional<fs::path> resolved;
    std::int64_t now = 0;
    FinishedRecordings listed; // latest end first
    std::unordered_set<std::int64_t> deleted;

    void forget_deleted()
    {
        std::erase_if(listed.rows, [this](const FinishedRecording& recording) { return deleted.count(recording.id) > 0; });
        deleted.clear();
    }

    // What a step says when a file cannot be deleted.
    struct Texts {
        std::string_view delete_failed;
    };

    struct Removed {
        bool row = false;  // the row is gone
        bool file = false; // a file was deleted
    };

    // Deletes the recording's file, then its row and its picture. A file that
    // cannot or may not be deleted keeps its row, so nothing is left pointing nowhere
    // and nothing the clean-up may not touch is lost.
    Removed remove(const FinishedRecording& recording, Texts texts)
    {
        std::string_view path = listed.path(recording);
        auto file = remove_contained_file(resolved, fs::path(path));
        switch (file.outcome) {
        case FileRemoval::Failed:
            logger()->warn(fmt::runtime(texts.delete_failed), path, file.error);
            return {};
        case FileRemoval::Refused:
            logger()->warn("Keeping recording {}: {} is not a regular file inside the recordings folder {}", recording.id,
                path, folder.string());
            return {};
        case FileRemoval::Removed:
        case FileRemoval::Missing:
            break;
        }
        Removed removed { false, file.outcome == FileRemoval::Removed };
        auto row = delete_recording_record(db, recording.id);
        if (!row) {
            logger()->warn("Failed to delete recording {} from DB: {}", recording.id, row.error().message);
            return removed;
        }
        removed.row = true;
        deleted.insert(recording.id);
        auto thumbnail = thumbnail_path(folder, recording.id);
        auto picture = remove_contained_file(resolved, thumbnail);
        if (picture.outcome == FileRemoval::Failed)
            logger()->warn("Failed to delete thumbnail {}: {}", thumbnail.string(), picture.error);
        return removed;
    }

    Result<void> delete_expired_recordings(std::int32_t days)
    {
        // Days are 32-bit, so the product fits; a cut-off before any end time deletes nothing.
        std::int64_t cutoff = 0;
        if (__builtin_sub_overflow(now, static_cast<std::int64_t>(days) * DAY_SECS, &cutoff))
            return {};
        int count = 0;
        for (const auto& recording : listed.rows) {
            if (recording.ended > cutoff || is_protected(recording, now))
                continue;
            if (!remove(recording, { "Failed to delete old recording file {}: {}" }).row)
                continue;
            ++count;
            if (logger()->should_log(spdlog::level::debug))
                logger()->debug("Deleted old recording: {} (ended {})", listed.title(recording), utc_date(recording.ended));
        }
        forget_deleted();
        if (count > 0)
            logger()->info("Deleted {} old recordings ({} days policy)", count, days);
        return {};
    }

    Result<void> enforce_disk_quota(std::uint8_t max_percent)
    {
        // Measured again: the age step may have freed space since the run began.
        auto current = KEMRA_TRY(manager.disk_info(folder));
        double target_bytes = static_cast<double>(max_percent) * static_cast<double>(current.total_bytes) / 100.0;
        auto target = target_bytes <= 0 ? std::uint64_t { 0 } : static_cast<std::uint64_t>(target_bytes);
        if (current.used_bytes <= target)
            return {};
        std::uint64_t to_free = current.used_bytes - target;
        std::uint64_t freed = 0;
        int count = 0;
        for (const auto& recording : oldest_first(listed.rows)) {
            if (freed >= to_free)
                break;
            if (is_protected(recording, now))
                continue;
            auto removed = remove(recording, { "Failed to delete recording file {}: {}" });
            auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(recording.size_bytes.value_or(0), 0));
            if (removed.file)
                freed += size;
            if (!removed.row)
                continue;
            ++count;
            logger()->debug("Deleted recording for quota: {} (freed {} MB)", listed.title(recording), size / 1'000'000);
        }
        forget_deleted();
        if (count > 0)
            logger()->info("Deleted {} recordings to enforce {:.0f}% quota", count, static_cast<double>(max_percent));
        return {};
    }

    // Oldest first while the volume stays above the mark, measured before each
    // deletion, and never more than half of the recordings in one run.
    Result<void> emergency_cleanup(const DiskInfo& first)
    {
        logger()->warn("CRITICAL: Low disk space ({:.1f}% free)!", 100.0 - first.used_percent);
        std::size_t limit = listed.rows.size() / 2;
        std::size_t count = 0;
        for (const auto& recording : oldest_first(listed.rows)) {
            if (count >= limit)
                break;
            if (is_protected(recording, now))
                continue;
            if (KEMRA_TRY(manager.disk_info(folder)).used_percent <= EMERGENCY_USED_PERCENT)
                break;
            if (remove(recording, { "Emergency delete failed for {}: {}" }).row)
                ++count;
        }
        forget_deleted();
        if (count > 0)
            logger()->warn("Emergency cleanup deleted {} recordings", count);
        return {};
    }

    // Measured first and written together, so the write lock is held only for the writes.
    Result<void> refresh_recording_sizes() const
    {
        std::vector<RecordingSize> changed;
        for (const auto& recording : listed.rows) {
            struct stat info {};
            if (::stat(listed.path(recording), &info) != 0)
                continue;
            auto length = static_cast<std::int64_t>(info.st_size);
            if (recording.size_bytes != length)
                changed.push_back({ recording.id, length });
        }
        if (changed.empty())
            return {};
        auto stored = update_recording_sizes(db, changed);
        if (!stored)
            logger()->warn("Failed to update the sizes of {} recordings: {}", changed.size(), stored.error().message);
        return {};
    }
};

std::uint64_t whole_gigabytes(std::uint64_t bytes)
{
    return bytes / 1'000'000'000;
}

}

Result<void> CleanupManager::run_storage_cleanup() const
{
    logger()->info("Running storage cleanup...");
    auto settings = KEMRA_TRY(get_settings(*db));
    fs::path folder = settings.storage_path.empty() ? default_folder : fs::path(settings.storage_path);
    if (folder.empty())
        return Error { "Failed to get home directory" };
    auto first = KEMRA_TRY(disk_info(folder));
    logger()->info("Disk usage: {:.1f}% ({} GB free of {} GB)", first.used_percent, whole_gigabytes(first.available_bytes),
        whole_gigabytes(first.total_bytes));

    auto listed = list_finished_recordings(*db);
    if (!listed)
        return listed.release_error();
    // Moved, not copied: the list holds every finished recording.
    Run run { *this, *db, folder, resolved_folder(folder), db->now(), listed.release_value(), {} };
    // Only recordings the user handed to the clean-up are ever deleted.
    if (settings.auto_cleanup_enabled) {
        if (settings.keep_recordings_days)
            KEMRA_TRY(run.delete_expired_recordings(*settings.keep_recordings_days));
        if (first.used_percent > static_cast<double>(settings.max_disk_usage_percent))
            KEMRA_TRY(run.enforce_disk_quota(settings.max_disk_usage_percent));
        if (first.used_percent > EMERGENCY_USED_PERCENT)
            KEMRA_TRY(run.emergency_cleanup(first));
    }
    KEMRA_TRY(run.refresh_recording_sizes());
    logger()->info("Storage cleanup completed");
    return {};
}

}
