/*
 * Imports a global link's guide for several sources from one download. The channels that want this
 * feed are resolved first and turned into lookups, which go with the download into
 * cache_epg_to_file; that fills the cache file and hands back a spool of matched programmes per
 * source. The main database is written only after this has succeeded: clear_feed_locked_guides
 * runs before a source's batches are inserted, and the pins are saved last. Errors up to the parse
 * end the import, while later insert or pin failures are logged and the results still come back.
 */
#include "epg_streaming/cache_import.h"

#include "core/heap.h"
#include "core/log.h"
#include "core/redact.h"
#include "epg_streaming/cache_file.h"
#include "epg_streaming/channel_lookup.h"
#include "epg_streaming/channel_mappings.h"
#include "epg_streaming/guide_input.h"
#include "epg_streaming/guide_replacement.h"
#include "epg_streaming/logger.h"
#include "epg_streaming/program_writer.h"
#include "epg_streaming/timing_log.h"

#include <fmt/format.h>

#include <map>

namespace kemra::epg_streaming {

namespace {

// insert_ms is the wall time of the whole write_source run, spool reading and lock waits included,
// so lock_wait_ms is a part of it and must not be added on top.
struct SourceWrite {
    std::uint64_t inserted = 0;
    std::uint64_t lock_wait_ms = 0;
    std::uint64_t insert_ms = 0;
};

// A source's spooled copies, chunk by chunk in the order they were matched,
// each chunk its own transaction so that other writers get the lock between them.
SourceWrite write_source(const dvr::DvrDatabase& database, const std::string& source_id, ProgramSpool& spool)
{
    SourceWrite write;
    auto started = Clock::now();
    // This result doubles as the loop's state: no batch is read unless finish_writing succeeded,
    // and the first failed batch replaces it and ends the loop.
    auto finished = spool.finish_writing();
    for (std::size_t index = 0; finished && index < spool.batch_count(); ++index) {
        auto batch = spool.read_batch(index);
        // An unreadable batch becomes a failed write, so the one check below covers both reading
        // and inserting.
        Result<BatchWrite> written = batch ? insert_program_batch_with_retry(database, source_id, batch.value())
                                           : Result<BatchWrite>(batch.release_error());
        if (!written) {
            finished = written.release_error();
            break;
        }
        // Batches stored before a failure stay and count: if the second of three fails, inserted
        // holds the rows of the first alone.
        write.inserted += written.value().written;
        write.lock_wait_ms += written.value().lock_wait_ms;
    }
    if (!finished)
        logger()->warn("[EPG Cache] Failed to insert matched programs for source {}: {}", source_id,
            finished.error().message);
    write.insert_ms = ms_since(started);
    return write;
}

}

Result<std::vector<EpgImportResult>> cache_entire_epg_db(
    const ImportContext& context, const std::filesystem::path& data_folder, CacheImportRequest request)
{
    auto start = Clock::now();
    auto log = logger();
    // The id names a file: it must not be able to name any other.
    if (!is_valid_epg_link_id(request.epg_link_id))
        return Error { "EPG link id must be 1 to 64 letters, digits, '_' or '-'" };
    // The same text is compared with the stored pins when channels are chosen and is handed over
    // as the new pin at the end, so both uses must share it.
    const std::string feed_ref = fmt::format("{}{}", GLOBAL_FEED_PREFIX, request.epg_link_id);
    const std::string shown_url = redact_url(request.epg_url);

    auto targets
        = KEMRA_TRY(load_channel_mappings(*context.database, request.sources, feed_ref, request.unservable_feeds));
    // Having no targets is a success with an empty list, and returning before the fetch leaves the
    // cache file as it was.
    if (targets.empty()) {
        log->info("[EPG Cache] No sources need EPG from {}; skipping download and cache refresh", shown_url);
        return std::vector<EpgImportResult> {};
    }
    const auto cache_path = data_folder / fmt::format(CACHE_FILE_PATTERN, request.epg_link_id);
    log->info("[EPG Cache] Downloading and caching entire EPG from {} to {}", shown_url, cache_path.string());

    CacheFileRequest file;
    file.shown_url = shown_url;
    file.url_gzipped = request.epg_url.size() >= 3 && request.epg_url.ends_with(".gz");
    file.cache_path = cache_path;
    file.spool_folder = context.spool_folder;
    for (const auto& target : targets) {
        auto lookup = build_channel_lookup(target.mappings);
        log->info("[EPG Cache] Source {} channel lookup has {} entries", target.source_id, lookup.size());
        file.sources.push_back(MultiParseSource { target.source_id, std::move(lookup), target.advanced_epg_matching });
    }

    auto response = fetch_guide(
        request.epg_url, guide_user_agent(request.user_agent), context.connect_timeout, context.total_timeout);
    if (response.failure == GuideResponse::Failure::Status)
        return Error::format("HTTP error from EPG URL {}: {}", shown_url, response.cause);
    if (response.failure != GuideResponse::Failure::None)
        return Error { response.cause };
    file.content_length = response.head.content_length;
    log->info("EPG download started, total size: {} bytes", optional_debug(file.content_length));
    file.content_encoding = content_encoding_of(response.head);

    auto parse_start = Clock::now();
    // Starts as an error only because it needs a value before the try; the parse result or a
    // caught exception replaces it, so a throw reaches the caller as an ordinary error.
    Result<CacheParseOutcome> cached = Error { "" };
    try {
        cached = cache_epg_to_file(*response.download, std::move(file));
    } catch (const std::exception& error) {
        cached = Error::format("EPG cache parse task panicked: {}", error.what());
    }
    if (!cached)
        return cached.release_error();
    auto& outcome = cached.value();
    const auto& cells = response.download->cells();
    const std::uint64_t parse_ms = ms_since(parse_start);
    // Zero means that no download time was recorded. The fallback then covers everything since the
    // import began, mapping queries and parse included.
    const std::uint64_t download_ms = cells.download_time_ms != 0 ? cells.download_time_ms.load() : ms_since(start);
    const std::uint64_t bytes_processed = cells.bytes_received;
    log->info("[EPG Cache] Entire EPG cached successfully for link {}", request.epg_link_id);

    release_free_heap_memory(); // the parse's batches, spooled and freed
    std::map<std::string, SourceWrite> writes;
    for (auto& [source_id, spool] : outcome.matched_programs_by_source) {
        if (auto stats = outcome.source_stats.find(source_id); stats != outcome.source_stats.end())
            clear_feed_locked_guides(*context.database, source_id, feed_ref, stats->second.matched_streams);
        writes[source_id] = write_source(*context.database, source_id, *spool);
        // Lets go of the spool before the next source is written; if this was its last holder, it
        // is destroyed here and not at the end of the import.
        spool.reset();
    }

    auto saved = save_epg_channel_overrides_with_retry(*context.database, outcome.channel_pins, feed_ref);
    if (!saved)
        log->warn("[EPG Cache] Failed to save EPG channel overrides: {}", saved.error().message);
    else if (saved.value() > 0)
        log->info("[EPG Cache] Locked {} channel(s) this link filled to {}", saved.value(), feed_ref);

    const std::uint64_t duration_ms = ms_since(start);
    std::vector<EpgImportResult> results;
    std::uint64_t applied = 0;
    // Walking the targets and not the spools gives a source without any match its result too.
    // Totals, bytes and times of the shared download repeat in each result: two sources fed by a
    // guide of 5000 programmes both report 5000, so these must not be summed.
    for (const auto& target : targets) {
        EpgImportResult result;
        result.source_id = target.source_id;
        result.total_programs = outcome.total_programs;
        if (auto stats = outcome.source_stats.find(target.source_id); stats != outcome.source_stats.end()) {
            result.matched_programs = stats->second.matched_programs;
            result.unmatched_channels = stats->second.unmatched_channels.size();
            result.matched_channels = stats->second.matched_streams.size();
        }
        if (auto write = writes.find(target.source_id); write != writes.end()) {
            result.inserted_programs = write->second.inserted;
            result.lock_wait_ms = write->second.lock_wait_ms;
            result.insert_ms = write->second.insert_ms;
        }
        result.duration_ms = duration_ms;
        result.bytes_processed = bytes_processed;
        result.download_ms = download_ms;
        result.parse_ms = parse_ms;
        applied += result.inserted_programs;
        // The application pointer is optional; without it the import runs the same but leaves no
        // timing record.
        if (context.app)
            append_epg_timing_record(*context.app, target.source_id, target.source_name, request.epg_url, result);
        results.push_back(std::move(result));
    }
    log->info("[EPG Cache] Applied {} programmes for {} source(s) from {} ({} channels / {} programmes cached)", applied,
        results.size(), shown_url, outcome.cached_channels, outcome.cached_programs);
    return results;
}

}
