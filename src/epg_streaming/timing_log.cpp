/*
 * Appends JSON lines about guide imports to one log file in the app's data directory and keeps
 * running totals between them. A source's record is written first and then added to the totals,
 * which the app holds and a mutex guards; the run summary takes those totals, zeroes them and
 * writes them as a line of its own. Nothing is written or counted while timing is off or the app
 * has no data directory. A source record that can't be written is only logged, whereas a failed
 * summary write is returned to the caller.
 */
#include "epg_streaming/timing_log.h"

#include "core/log.h"
#include "core/redact.h"
#include "core/rfc3339.h"
#include "core/unicode_text.h"
#include "epg_streaming/logger.h"
#include "shell/app_handle.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace kemra::epg_streaming {

namespace {

// -1 means no override, 0 forces timing off and 1 forces it on.
std::atomic<int> s_enabled_override { -1 };

std::shared_ptr<EpgTimingTotals> totals(shell::AppHandle& app)
{
    if (auto existing = app.state<EpgTimingTotals>())
        return existing;
    app.manage(std::make_shared<EpgTimingTotals>());
    return app.state<EpgTimingTotals>();
}

// One line appended with a single write, so concurrent records never interleave.
Result<void> append_line(const std::filesystem::path& path, const std::string& line, bool summary)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::format("Failed to open timing log {}: {}", path.string(), std::strerror(errno));
    // A write that takes only part of the line is not continued; it is reported as a failure.
    ssize_t written = ::write(fd, line.data(), line.size());
    // Saved before close(), which may change errno.
    int write_errno = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(line.size())) {
        const char* reason = written < 0 ? std::strerror(write_errno) : "short write";
        return summary ? Error::format("Failed to write run timing record: {}", reason)
                       : Error::format("Failed to write timing record: {}", reason);
    }
    return {};
}

std::optional<std::filesystem::path> data_directory(shell::AppHandle& app)
{
    const auto& data = app.paths().data;
    if (data.empty())
        return std::nullopt;
    return data;
}

}

bool epg_timing_enabled()
{
    // The override is looked at on every call, so it still works after the static below has been
    // fixed.
    int forced = s_enabled_override.load();
    if (forced >= 0)
        return forced == 1;
    static const bool enabled = [] {
        const char* value = std::getenv(TIMING_ENV);
        // Only presence and valid UTF-8 count, so a value of "0" turns timing on too.
        return value != nullptr && is_valid_utf8(value);
    }();
    return enabled;
}

void set_epg_timing_enabled_for_tests(bool enabled)
{
    s_enabled_override = enabled ? 1 : 0;
}

std::string timing_timestamp(std::chrono::system_clock::time_point instant)
{
    return rfc3339_utc(instant);
}

void append_epg_timing_record(shell::AppHandle& app, std::string_view source_id, std::string_view source_name,
    std::string_view url, const EpgImportResult& result)
{
    if (!epg_timing_enabled())
        return;
    auto directory = data_directory(app);
    if (!directory)
        return;
    // One instant serves both the record's "ts" and the run's first and last times.
    auto now = std::chrono::system_clock::now();
    // The keys of a JSON object are written in ascending byte order.
    Json record {
        { "bytes_processed", result.bytes_processed },
        { "decompress_ms", result.decompress_ms },
        { "download_ms", result.download_ms },
        { "insert_ms", result.insert_ms },
        { "inserted_programs", result.inserted_programs },
        { "lock_wait_ms", result.lock_wait_ms },
        { "matched_programs", result.matched_programs },
        { "parse_ms", result.parse_ms },
        { "source_id", source_id },
        { "source_name", source_name },
        { "total_ms", result.duration_ms },
        { "total_programs", result.total_programs },
        { "ts", timing_timestamp(now) },
        { "unmatched_channels", result.unmatched_channels },
        { "url", redact_url(url) },
    };
    auto path = *directory / TIMING_LOG_FILE;
    // With the replace handler, a source name holding invalid UTF-8 is written with replacement
    // characters; the default handler would throw.
    auto written = append_line(path, record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", false);
    // A failed write does not stop here: the source is still counted in the totals below.
    if (!written)
        logger()->warn("[EPG] {}", written.error().message);

    auto run = totals(app);
    std::lock_guard lock(run->mutex);
    run->sources += 1;
    run->total_inserted += result.inserted_programs;
    run->sum_download_ms += result.download_ms;
    run->sum_parse_ms += result.parse_ms;
    run->sum_insert_ms += result.insert_ms;
    run->sum_lock_wait_ms += result.lock_wait_ms;
    run->sum_total_ms += result.duration_ms;
    // This is when the first record was made, after that import's figures were known, so the run's
    // wall time leaves out the first import itself.
    if (!run->first_time)
        run->first_time = now;
    run->last_time = now;
}

Result<void> append_epg_run_summary(shell::AppHandle& app, std::optional<std::uint64_t> alignment_max_ms,
    std::optional<std::uint64_t> sources_ok, std::optional<std::uint64_t> sources_failed)
{
    if (!epg_timing_enabled())
        return {};
    auto run = totals(app);
    EpgTimingTotals copy;
    {
        // Each field is taken and reset under one lock, so a record made meanwhile falls wholly
        // into this run or the next. The struct holds a mutex and can't be copied whole. The
        // totals are zeroed before the write, so a failed write does not carry them over to the
        // next run.
        std::lock_guard lock(run->mutex);
        copy.sources = std::exchange(run->sources, 0);
        copy.total_inserted = std::exchange(run->total_inserted, 0);
        copy.sum_download_ms = std::exchange(run->sum_download_ms, 0);
        copy.sum_parse_ms = std::exchange(run->sum_parse_ms, 0);
        copy.sum_insert_ms = std::exchange(run->sum_insert_ms, 0);
        copy.sum_lock_wait_ms = std::exchange(run->sum_lock_wait_ms, 0);
        copy.sum_total_ms = std::exchange(run->sum_total_ms, 0);
        copy.first_time = std::exchange(run->first_time, std::nullopt);
        copy.last_time = std::exchange(run->last_time, std::nullopt);
    }
    auto directory = data_directory(app);
    if (!directory)
        return {};
    std::uint64_t wall_ms = 0;
    // Records made at 10 s and 25 s give 15000; a single record gives 0. The comparison also keeps
    // 0 if the system clock was set back, where the cast would turn a negative span into a huge
    // unsigned number.
    if (copy.first_time && copy.last_time && *copy.last_time > *copy.first_time)
        wall_ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(*copy.last_time - *copy.first_time).count());
    // A null in the line means the caller gave no figure, which differs from a count of 0.
    auto optional = [](const std::optional<std::uint64_t>& value) { return value ? Json(*value) : Json(nullptr); };
    // Source records have no "kind" key, so "kind": "run" tells the two sorts of line apart.
    Json summary {
        { "alignment_max_ms", optional(alignment_max_ms) },
        { "kind", "run" },
        { "sources", copy.sources },
        { "sources_failed", optional(sources_failed) },
        { "sources_ok", optional(sources_ok) },
        { "sum_download_ms", copy.sum_download_ms },
        { "sum_insert_ms", copy.sum_insert_ms },
        { "sum_lock_wait_ms", copy.sum_lock_wait_ms },
        { "sum_parse_ms", copy.sum_parse_ms },
        { "sum_total_ms", copy.sum_total_ms },
        { "total_inserted", copy.total_inserted },
        { "ts", timing_timestamp(std::chrono::system_clock::now()) },
        { "wall_ms", wall_ms },
    };
    KEMRA_TRY(append_line(*directory / TIMING_LOG_FILE, summary.dump() + "\n", true));
    logger()->info("[EPG] Run summary written: {} sources, {} programs, {}ms wall", copy.sources, copy.total_inserted,
        wall_ms);
    return {};
}

}
