/*
 * Imports one guide for several sources with a single download and a single parse. The parser
 * pulls the body while it is still arriving and writes each source's matched programmes to a
 * spool, leaving the database alone. Only when download, spool and document have all passed their
 * checks does store_multi_source clear old data and drain the spool into one inserter thread per
 * target. Failures before that point therefore leave the stored guide as it was; later ones mostly
 * cost a single source and are logged.
 */
#include "epg_streaming/multi_import.h"

#include "core/heap.h"
#include "core/log.h"
#include "core/redact.h"
#include "epg_streaming/channel_lookup.h"
#include "epg_streaming/channel_mappings.h"
#include "epg_streaming/guide_input.h"
#include "epg_streaming/guide_replacement.h"
#include "epg_streaming/logger.h"
#include "epg_streaming/multi_spool.h"
#include "epg_streaming/program_inserter.h"
#include "epg_streaming/timing_log.h"
#include "epg_streaming/xmltv_parser.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <thread>

namespace kemra::epg_streaming {

namespace {

// Parsing events carry this in place of a source id, since one parse serves all the targets.
constexpr const char* MULTI_SOURCE_ID = "multi";

struct Measures {
    std::uint64_t bytes_processed = 0;
    std::uint64_t download_ms = 0;
    std::uint64_t parse_ms = 0;
};

// The blocking half: gzip by signature, an XMLTV check on the first 256 KiB,
// then one pass for all targets into the spool.
Result<MultiParseResult> decode_and_parse_epg_multi(GuideDownload& download, bool url_gzipped,
    const std::string& content_encoding, const std::string& shown_url, std::vector<MultiParseSource> sources,
    const ProgressEmitter& emit, std::optional<std::uint64_t> total_bytes, Clock::time_point start,
    MultiSourceSpool& spool)
{
    SampledGuide input(download.reader());
    if (input.probe_error())
        return *input.probe_error();
    // Only the signature decides whether to inflate; the URL's ending and the header are just
    // logged.
    if (input.gzip())
        logger()->info("[EPG] Decompressing multi-source response (URL gzipped: {}, Content-Encoding: {})", url_gzipped,
            content_encoding);
    // An error page sent with status 200 and without guide tags stops here, before it is parsed.
    if (!input.has_xmltv_markup())
        return Error::format(
            "EPG response from {} contained no XMLTV data (channels/programmes); {}", shown_url, KEEPING_EPG_DATA);

    ProgressThrottle throttle;
    ParseProgressCallback progress = [&](std::uint64_t parsed, std::uint64_t matched) {
        if (!throttle.should_emit() || !emit)
            return;
        EpgParseProgress event;
        event.source_id = MULTI_SOURCE_ID;
        event.phase = PHASE_PARSING;
        // Progress is measured in bytes received by the download, not in decoded text, so that it
        // can be set against total_bytes.
        event.bytes_downloaded = download.cells().bytes_received.load();
        event.total_bytes = total_bytes;
        event.programs_parsed = parsed;
        event.programs_matched = matched;
        event.estimated_remaining_seconds = download_estimate(event.bytes_downloaded, total_bytes, Clock::now() - start);
        emit(event);
    };
    // Programmes go to the spool's sink and matches to its observer; store_multi_source later
    // takes both from the spool.
    return parse_xmltv_multi(input, std::move(sources), spool.sink(), progress, {}, spool.match_observer());
}

// One target's inserter thread with its channel and result. The thread holds a reference to this
// object, so it must not move while the thread runs.
struct InserterRun {
    std::string source_id;
    std::unique_ptr<BatchChannel> channel;
    // Three outcomes are told apart: totals, an error the inserter returned, or nothing when it
    // threw, with the text in `failure`.
    std::optional<Result<InserterTotals>> outcome; // none: the task failed
    std::string failure;
    std::thread thread;
};

// Everything after the download is verified: guide channels, old programmes,
// feed-locked guides, the spool drained into one inserter per target,
// overrides, results.
Result<std::vector<EpgImportResult>> store_multi_source(const ImportContext& context,
    const std::vector<SourceMappings>& targets, const std::optional<std::string>& feed_ref,
    const std::string& epg_url, const MultiParseResult& parsed, MultiSourceSpool& spool, const Measures& measures,
    std::optional<std::uint64_t> total_bytes, Clock::time_point start)
{
    const auto& database = *context.database;
    const std::string shown_url = redact_url(epg_url);
    // The parse's batches are spooled and freed; the inserters' threads cannot reuse their pages.
    release_free_heap_memory();
    // Each target gets the guide's full channel list. A failure here is only logged and does not
    // hold back the source's programmes.
    for (const auto& target : targets) {
        auto replaced = replace_epg_channels(database, target.source_id, parsed.channels);
        if (!replaced)
            logger()->warn("[EPG] Failed to insert epg_channels for source {}: {}", target.source_id,
                replaced.error().message);
    }

    // A source whose old programmes could not be deleted gets nothing new; the
    // others are still stored, and the command reports the failure at the end.
    std::optional<Error> delete_error;
    // Sources listed here are skipped in each later step that would clear or add programmes or
    // overrides for them.
    std::set<std::string> held_back;
    for (const auto& target : targets) {
        // Without clear_existing the old programmes stay, and the new ones are stored beside them.
        if (!target.clear_existing)
            continue;
        auto deleted = delete_old_programs(database, target.source_id);
        if (!deleted) {
            logger()->warn("[EPG] Failed to delete old programs for source {}: {}", target.source_id,
                deleted.error().message);
            held_back.insert(target.source_id);
            // Each failure is logged, but only the first is kept as the error to return.
            if (!delete_error)
                delete_error = deleted.release_error();
            continue;
        }
        logger()->info("[EPG] Deleted {} old programs for source {}", deleted.value(), target.source_id);
        count_pin_kept_programs(database, target.source_id);
    }

    auto stats_of = [&](const std::string& source_id) -> const SourceMatchStats* {
        auto found = parsed.sources.find(source_id);
        return found == parsed.sources.end() ? nullptr : &found->second;
    };
    // Must come before the inserters start, or it could delete programmes just stored. Held-back
    // sources are left out, because nothing new would fill the cleared streams.
    if (feed_ref) {
        for (const auto& [source_id, source_spool] : spool.spools()) {
            const SourceMatchStats* stats = stats_of(source_id);
            if (stats && !held_back.contains(source_id))
                clear_feed_locked_guides(database, source_id, *feed_ref, stats->matched_streams);
        }
    }

    // Sized once, before any thread starts: growing the vector later would move the entries the
    // threads refer to.
    std::vector<InserterRun> inserters(targets.size());
    std::map<std::string, std::size_t> sender_of;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto& run = inserters[i];
        run.source_id = targets[i].source_id;
        run.channel = std::make_unique<BatchChannel>(BATCH_CHANNEL_CAPACITY);
        // `context` and `run` are captured by reference, which holds because the threads are
        // joined further down in this function.
        run.thread = std::thread([&context, &run, total_bytes, start] {
            // An exception that left the thread function would end the whole program, so it is
            // kept as text for the warning after the join.
            try {
                run.outcome = run_program_inserter(
                    *context.database, *run.channel, context.emit, run.source_id, total_bytes, start);
            } catch (const std::exception& error) {
                run.failure = error.what();
            }
            // An inserter may stop early. With the receiver closed, further sends are refused
            // instead of waiting on a full channel that nobody empties.
            run.channel->close_receiver();
        });
        // A source named twice: the later entry takes the batches.
        if (auto earlier = sender_of.find(run.source_id); earlier != sender_of.end())
            inserters[earlier->second].channel->close_sender();
        sender_of[run.source_id] = i;
    }
    // Spools are drained one after another on this thread, while the inserters write on theirs. A
    // full channel makes the loop wait for its inserter.
    for (auto& [source_id, source_spool] : spool.spools()) {
        auto sender = sender_of.find(source_id);
        if (sender == sender_of.end() || held_back.contains(source_id))
            continue;
        auto& channel = *inserters[sender->second].channel;
        auto sent = send_spooled_batches(source_spool, channel, source_id);
        if (!sent)
            logger()->warn("[EPG] Failed to read spooled EPG programmes for source {}: {}", source_id,
                sent.error().message);
        // Closing the sender marks the end of the batches, so this inserter can finish while the
        // next source is being drained.
        channel.close_sender();
        // Gives up this function's hold on the spool as soon as its batches are sent, not at the
        // end of the import.
        source_spool.reset();
    }
    // Targets without a spool, and those held back, were not closed above. Their inserters would
    // go on waiting for batches and the joins below would not return.
    for (auto& run : inserters)
        run.channel->close_sender();

    std::map<std::string, InserterTotals> written;
    for (auto& run : inserters) {
        // `outcome` and `failure` are written by the thread, so they may be read only after the
        // join.
        run.thread.join();
        if (!run.outcome) {
            logger()->warn("[EPG] Inserter task panicked for source {}: {}", run.source_id, run.failure);
            written[run.source_id] = InserterTotals {};
        } else if (!*run.outcome) {
            logger()->warn("[EPG] Inserter failed for source {}: {}", run.source_id, run.outcome->error().message);
            written[run.source_id] = InserterTotals {};
        } else {
            // For a source named twice the later entry is written last, and that is the one that
            // received the batches.
            written[run.source_id] = run.outcome->value();
        }
    }

    // Streams are pinned only for a global feed; with any other reference the save just adds rows
    // for streams that have none.
    const std::optional<std::string> global_feed
        = feed_ref && is_global_feed_ref(*feed_ref) ? feed_ref : std::optional<std::string> {};
    // Streams matched for a held-back source are taken out again: nothing was stored for them, so
    // they must not be pinned to this feed.
    ChannelOverrides matches = spool.matched_channels();
    for (const auto& source_id : held_back) {
        if (const SourceMatchStats* stats = stats_of(source_id))
            for (const auto& stream : stats->matched_streams)
                matches.erase(stream);
    }
    auto saved = save_epg_channel_overrides_with_retry(database, matches, global_feed);
    // The programmes are stored by now, so a failure to save overrides is logged and the results
    // still go out.
    if (!saved)
        logger()->warn("[EPG] Failed to save EPG channel overrides: {}", saved.error().message);
    else if (saved.value() > 0 && global_feed)
        logger()->info("[EPG] Locked {} channel(s) this link filled to {}", saved.value(), *global_feed);
    else if (saved.value() > 0)
        logger()->info("[EPG] Saved {} channel override(s)", saved.value());

    const std::uint64_t duration_ms = ms_since(start);
    std::vector<EpgImportResult> results;
    for (const auto& target : targets) {
        EpgImportResult result;
        result.source_id = target.source_id;
        result.total_programs = parsed.total_programs;
        // A target the parse has no statistics for keeps the default counts.
        if (const SourceMatchStats* stats = stats_of(target.source_id)) {
            result.matched_programs = stats->matched_programs;
            result.unmatched_channels = stats->unmatched_channels.size();
            result.matched_channels = stats->matched_streams.size();
        }
        const InserterTotals& totals = written[target.source_id];
        result.inserted_programs = totals.inserted;
        result.insert_ms = totals.insert_ms;
        result.lock_wait_ms = totals.lock_wait_ms;
        // Duration, bytes, download and parse times belong to the shared run and repeat in each
        // result; adding them up over the sources would count them several times. Only the insert
        // and lock times are the target's own.
        result.duration_ms = duration_ms;
        result.bytes_processed = measures.bytes_processed;
        result.download_ms = measures.download_ms;
        result.parse_ms = measures.parse_ms;
        logger()->info("[EPG TIMING] source=\"{}\" url=\"{}\" download_ms={} decompress_ms={} parse_ms={} insert_ms={} "
                       "lock_wait_ms={} total_ms={} bytes={} programs={} matched={} inserted={} unmatched_channels={}",
            result.source_id, shown_url, result.download_ms, result.decompress_ms, result.parse_ms, result.insert_ms,
            result.lock_wait_ms, result.duration_ms, result.bytes_processed, result.total_programs,
            result.matched_programs, result.inserted_programs, result.unmatched_channels);
        if (context.app)
            append_epg_timing_record(*context.app, target.source_id, target.source_name, epg_url, result);
        results.push_back(std::move(result));
    }
    // Comes last on purpose: the other sources are stored and their timings recorded, but the
    // caller gets the error instead of the results.
    if (delete_error)
        return std::move(*delete_error);
    logger()->info("Multi-source EPG parse complete: {} total programs, {} sources, {}ms", parsed.total_programs,
        targets.size(), duration_ms);
    return results;
}

}

Result<std::vector<EpgImportResult>> stream_parse_epg_multi(const ImportContext& context, MultiParseRequest request)
{
    auto start = Clock::now();
    auto log = logger();
    auto targets = KEMRA_TRY(
        load_channel_mappings(*context.database, request.sources, request.feed_ref, request.unservable_feeds));
    // With no target left to fill, the import succeeds with an empty list and nothing is
    // downloaded.
    if (targets.empty())
        return std::vector<EpgImportResult> {};
    const std::string shown_url = redact_url(request.epg_url);
    log->info("Starting multi-source EPG parse for {} source(s) from {}", targets.size(), shown_url);
    // Used for the log line only. A URL such as "guide.xml.gz?x=1" gives false, yet its body is
    // still inflated if the signature is there.
    bool url_gzipped = request.epg_url.size() >= 3 && request.epg_url.ends_with(".gz");

    std::vector<MultiParseSource> parse_sources;
    for (const auto& target : targets) {
        // The lookups are built before the request, so the parser can start on the body as soon as
        // the head is in.
        auto lookup = build_channel_lookup(target.mappings);
        log->info("[EPG] Source {} channel lookup has {} entries", target.source_id, lookup.size());
        parse_sources.push_back(MultiParseSource { target.source_id, std::move(lookup), target.advanced_epg_matching });
    }

    auto response = fetch_guide(
        request.epg_url, guide_user_agent(request.user_agent), context.connect_timeout, context.total_timeout);
    // Past this switch the failure is None, so response.download can be dereferenced.
    switch (response.failure) {
    case GuideResponse::Failure::None:
        break;
    case GuideResponse::Failure::Client:
        return Error { "Failed to create HTTP client" };
    case GuideResponse::Failure::Request:
    case GuideResponse::Failure::Status: {
        auto message = response.failure == GuideResponse::Failure::Request
            ? fmt::format("Failed to download EPG from {}: {}", shown_url, response.cause)
            : fmt::format("HTTP error from EPG URL {}: {}", shown_url, response.cause);
        log->error("[EPG] {}", message);
        return Error { message };
    }
    }
    GuideDownload& download = *response.download;
    const auto total_bytes = response.head.content_length;
    log->info("EPG download started, total size: {} bytes", optional_debug(total_bytes));
    const auto content_encoding = content_encoding_of(response.head);

    // Announces the parsing phase before any of the body is parsed; later events come from the
    // throttled callback.
    if (context.emit) {
        EpgParseProgress parsing;
        parsing.source_id = MULTI_SOURCE_ID;
        parsing.phase = PHASE_PARSING;
        parsing.total_bytes = total_bytes;
        context.emit(parsing);
    }

    auto parse_start = Clock::now();
    MultiSourceSpool spool(context.spool_folder);
    // A Result has to hold something from the start; both the try and the catch branch overwrite
    // this.
    Result<MultiParseResult> parsed = Error { "" };
    // A thrown error becomes a Result, so the transfer is still stopped and waited for below.
    try {
        parsed = decode_and_parse_epg_multi(download, url_gzipped, content_encoding, shown_url,
            std::move(parse_sources), context.emit, total_bytes, start, spool);
    } catch (const std::exception& error) {
        log->error("[EPG] EPG parse task failed: {}", error.what());
        parsed = Error { "EPG parse task panicked" };
    }
    // A parse that stopped early leaves the body unread: end the transfer, then
    // read the final state of the download.
    download.stop_reading();
    download.wait_finished();
    // A parse error is returned ahead of the download's own state, which is judged only after a
    // parse that came through.
    if (!parsed)
        return parsed.release_error();

    Measures measures;
    // The parser waits for the body as it arrives, so this time overlaps with download_ms: 8 s of
    // download and 10 s of parsing may fit in 11 s overall.
    measures.parse_ms = ms_since(parse_start);
    const auto& cells = download.cells();
    // When the download has recorded no time of its own, the time since the start of the import
    // stands in.
    measures.download_ms = cells.download_time_ms != 0 ? cells.download_time_ms.load() : ms_since(start);
    measures.bytes_processed = cells.bytes_received;
    // The database has not been changed up to here, so each return from these checks keeps the old
    // guide.
    if (auto failure = download_failure(cells, total_bytes, shown_url, KEEPING_EPG_DATA))
        return std::move(*failure);
    log->info("[EPG] EPG Download verified successful ({} bytes).", measures.bytes_processed);
    // A spool that failed while being written may lack programmes, so its error ends the import
    // before old ones are deleted.
    if (spool.error())
        return *spool.error();
    if (auto failure = document_failure(parsed.value().complete, parsed.value().xml_error, shown_url, KEEPING_EPG_DATA))
        return std::move(*failure);

    return store_multi_source(
        context, targets, request.feed_ref, request.epg_url, parsed.value(), spool, measures, total_bytes, start);
}

}
