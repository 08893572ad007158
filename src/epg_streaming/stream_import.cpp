/*
 * Imports one XMLTV guide from a URL into the database. The calling thread fetches the response
 * and then runs the inserter, while a worker thread parses the body as it downloads and puts
 * matched programmes in a spool. Only when the download and the document have both passed their
 * checks does the worker delete old programmes, replace the channel list and send the spooled
 * batches through a channel to the inserter. A guide that fails those checks therefore leaves the
 * stored data alone. The worker is joined before its result and the inserter's are merged into
 * one.
 */
#include "epg_streaming/stream_import.h"

#include "core/ascii.h"
#include "core/log.h"
#include "core/redact.h"
#include "epg_streaming/channel_lookup.h"
#include "epg_streaming/download_stream.h"
#include "epg_streaming/guide_input.h"
#include "epg_streaming/guide_replacement.h"
#include "epg_streaming/gzip_source.h"
#include "epg_streaming/logger.h"
#include "epg_streaming/program_inserter.h"
#include "epg_streaming/program_spool.h"
#include "epg_streaming/timing_log.h"
#include "core/unicode_text.h"
#include "epg_streaming/xmltv_parser.h"

#include <fmt/format.h>

#include <future>
#include <thread>

namespace kemra::epg_streaming {

namespace {

// What parsing leaves for the verification step. A spool write error travels beside the result
// instead of replacing it, so that a failed download can be reported ahead of it.
struct ParseOutcome {
    std::shared_ptr<ProgramSpool> spool;
    XmltvParseResult result;
    std::optional<Error> spool_error;
};

// The worker's share of the final result, handed to the calling thread through a promise.
struct DownloadOutcome {
    XmltvParseResult result;
    std::uint64_t bytes_processed = 0;
    std::uint64_t download_ms = 0;
    std::uint64_t parse_ms = 0;
};

// The blocking half: gzip by signature, an XMLTV check on the first 256 KiB,
// then the parser with the spool as its sink.
Result<ParseOutcome> decode_and_parse_epg(const ImportContext& context, const StreamParseRequest& request,
    GuideDownload& download, bool url_gzipped, const std::string& content_encoding, const std::string& source_label,
    std::optional<std::uint64_t> total_bytes, Clock::time_point task_start, ChannelLookup lookup)
{
    // Whether to decompress is decided from the body itself; the URL ending and the
    // Content-Encoding header serve only the log line.
    SampledGuide input(download.reader());
    if (input.gzip())
        logger()->info("[EPG] Decompressing response (URL gzipped: {}, Content-Encoding: {})", url_gzipped,
            content_encoding);
    // Refused before a spool is created, so an error page served in place of a guide costs no
    // temporary file.
    if (!input.has_xmltv_markup())
        return Error::format("EPG response from {} contained no XMLTV data (channels/programmes); keeping existing EPG data",
            source_label);

    ParseOutcome outcome;
    auto spool = ProgramSpool::create(context.spool_folder);
    if (!spool)
        return Error::format("Failed to spool EPG programmes: {}", spool.error().message);
    outcome.spool = std::make_shared<ProgramSpool>(spool.release_value());

    ProgressThrottle throttle;
    // Runs inside the parser for each batch of matches. Returning false asks the parser to stop,
    // and the reason is kept in the outcome because the sink can only answer yes or no.
    BatchSink sink = [&](ProgramBatch&& batch) {
        auto appended = outcome.spool->append(batch);
        if (!appended) {
            outcome.spool_error = appended.release_error();
            return false;
        }
        return true;
    };
    ParseProgressCallback progress = [&](std::uint64_t parsed, std::uint64_t matched) {
        // The throttle started just before parsing, so the first event needs more than 100 ms of
        // parsing to get through.
        if (!throttle.should_emit() || !context.emit)
            return;
        EpgParseProgress event;
        event.source_id = request.source_id;
        event.phase = PHASE_PARSING;
        // The transfer is still running on its own, so this is a snapshot that may be ahead of
        // what the parser has consumed.
        event.bytes_downloaded = download.cells().bytes_received.load();
        event.total_bytes = total_bytes;
        event.programs_parsed = parsed;
        event.programs_matched = matched;
        event.estimated_remaining_seconds
            = download_estimate(event.bytes_downloaded, total_bytes, Clock::now() - task_start);
        context.emit(event);
    };
    outcome.result = parse_xmltv_stream(input, std::move(lookup), request.advanced_epg_matching, sink, progress);
    return outcome;
}

// The download task: parse, verify, then store.
Result<DownloadOutcome> run_stream_parse_epg(const ImportContext& context, const StreamParseRequest& request,
    GuideDownload& download, const ResponseHead& head, BatchChannel& channel, const std::string& source_label,
    ChannelLookup lookup, bool url_gzipped)
{
    auto task_start = Clock::now();
    auto content_encoding = content_encoding_of(head);
    // Sent outside the throttle, so the phase change shows at once, with all counts still at zero.
    if (context.emit) {
        EpgParseProgress parsing;
        parsing.source_id = request.source_id;
        parsing.phase = PHASE_PARSING;
        parsing.total_bytes = head.content_length;
        context.emit(parsing);
    }

    auto parse_start = Clock::now();
    Result<ParseOutcome> parsed = Error { "" };
    // An exception must not leave the worker thread, where it would end the process; here it
    // becomes an ordinary error result.
    try {
        parsed = decode_and_parse_epg(context, request, download, url_gzipped, content_encoding, source_label,
            head.content_length, task_start, std::move(lookup));
    } catch (const std::exception& error) {
        logger()->error("[EPG] EPG parse task failed: {}", error.what());
        return Error { "EPG parse task panicked" };
    }
    // A parse that stopped early leaves the body unread: end the transfer, then
    // read the final state of the download.
    download.stop_reading();
    download.wait_finished();
    if (!parsed)
        return parsed.release_error();
    auto& outcome = parsed.value();

    DownloadOutcome result;
    result.parse_ms = ms_since(parse_start);
    const auto& cells = download.cells();
    // A recorded time of 0 means there is none to use, so the time since the task began stands in
    // for it.
    result.download_ms = cells.download_time_ms != 0 ? cells.download_time_ms.load() : ms_since(task_start);
    result.bytes_processed = cells.bytes_received;

    // The checks run from cause to consequence: a body cut off in transit can also leave the
    // document incomplete, so the download is judged first, then the spool, then the document. All
    // three come before the first change to the database.
    if (auto failure = download_failure(cells, head.content_length, source_label, KEEPING_EPG_DATA))
        return std::move(*failure);
    logger()->info("[EPG] EPG Download verified successful ({} bytes).", result.bytes_processed);
    if (outcome.spool_error)
        return Error::format("Failed to spool EPG programmes: {}", outcome.spool_error->message);
    if (auto failure = document_failure(outcome.result.complete, outcome.result.xml_error, source_label, KEEPING_EPG_DATA))
        return std::move(*failure);

    // Deletion comes before any batch is sent, so it cannot remove rows of this import. If it
    // fails, the function returns and the inserter receives nothing.
    if (request.clear_existing) {
        logger()->info("[EPG] Deleting old programs for source {}", source_label);
        auto deleted = KEMRA_TRY(delete_old_programs(*context.database, request.source_id));
        logger()->info("[EPG] Deleted {} old programs for source {}", deleted, source_label);
        count_pin_kept_programs(*context.database, request.source_id);
    } else {
        logger()->info("[EPG] Skipping deletion of old programs because clear_existing is false");
    }

    // A failure here is only logged: the programmes are still stored without a refreshed channel
    // list.
    auto replaced = replace_epg_channels(*context.database, request.source_id, outcome.result.channels);
    if (!replaced)
        logger()->warn(
            "[EPG] Failed to insert epg_channels for source {}: {}", request.source_id, replaced.error().message);

    auto drained = send_spooled_batches(outcome.spool, channel, request.source_id);
    if (!drained)
        return Error::format("Failed to read spooled EPG programmes: {}", drained.error().message);
    // Tells the inserter that no more batches follow, so that it can finish. The thread body
    // closes the sender again on its way out.
    channel.close_sender();

    // These times overlap and do not add up: parsing reads the body while it arrives, so its
    // figure includes waiting for the download.
    logger()->info("[EPG Timing] Download: {}ms, Stream-Parse (incl. decompress, incl. download wait): {}ms, Total: {}ms",
        result.download_ms, result.parse_ms, ms_since(task_start));
    result.result = std::move(outcome.result);
    return result;
}

}

// Blocks until the import is finished, because the inserter runs on the calling thread. The
// request is taken by value so that its channel mappings can be moved into the lookup; they must
// not be read from it afterwards.
Result<EpgImportResult> stream_parse_epg(const ImportContext& context, StreamParseRequest request)
{
    auto start = Clock::now();
    auto log = logger();
    const std::string source_label = fmt::format("{} ({})", request.source_name, request.source_id);
    const std::string shown_url = redact_url(request.epg_url);
    log->info("Starting TRUE streaming EPG parse for source {} from {} (advanced matching: {}, clear_existing: {})",
        source_label, shown_url, request.advanced_epg_matching, request.clear_existing);

    auto lookup = build_channel_lookup(std::move(request.channel_mappings));
    log->info("Channel lookup has {} entries", lookup.size());

    // Used for log lines only. The match is exact: "guide.xml.gz" counts, "guide.xml.GZ" or an
    // address with a query after the ending does not.
    bool url_gzipped = request.epg_url.size() >= 3 && request.epg_url.ends_with(".gz");
    std::string user_agent = guide_user_agent(request.user_agent);

    if (context.emit) {
        EpgParseProgress streaming;
        streaming.source_id = request.source_id;
        streaming.phase = PHASE_STREAMING;
        context.emit(streaming);
    }

    auto response = fetch_guide(request.epg_url, user_agent, context.connect_timeout, context.total_timeout);
    // Every failure returns here, before the channel and the worker exist, so there is nothing to
    // shut down.
    switch (response.failure) {
    case GuideResponse::Failure::None:
        break;
    case GuideResponse::Failure::Client:
        return Error { "Failed to create HTTP client" };
    case GuideResponse::Failure::Request: {
        auto message = fmt::format(
            "Failed to download EPG from {}: {} (source: unknown, kind: request)", shown_url, response.cause);
        log->error("[EPG] {}", message);
        return Error { message };
    }
    case GuideResponse::Failure::Status: {
        auto message = fmt::format("HTTP error from EPG URL {}: {}", shown_url, response.cause);
        log->error("[EPG] {}", message);
        return Error { message };
    }
    }
    auto& download = response.download;
    const ResponseHead head = std::move(response.head);
    log->info("EPG download started, total size: {} bytes", optional_debug(head.content_length));
    auto content_encoding = content_encoding_of(head);
    // A lower-cased substring search, so "GZIP" and "x-gzip" both count.
    if (ascii_lower(content_encoding).find("gzip") != std::string::npos || url_gzipped)
        log->info("[EPG] Will decompress response (URL gzipped: {}, Content-Encoding: {})", url_gzipped,
            content_encoding);

    BatchChannel channel(BATCH_CHANNEL_CAPACITY);
    std::promise<Result<DownloadOutcome>> task_result;
    auto task_future = task_result.get_future();
    // The worker refers to locals of this function, such as the request, the head and the channel,
    // so it must be joined before they go out of scope. The lookup alone is moved in, which is why
    // the lambda is mutable.
    std::thread task([&, lookup = std::move(lookup)]() mutable {
        // This error is what the caller gets if an exception is caught below, because the
        // assignment then never happens.
        Result<DownloadOutcome> outcome = Error { "EPG parser task panicked" };
        try {
            outcome = run_stream_parse_epg(
                context, request, *download, head, channel, source_label, std::move(lookup), url_gzipped);
        } catch (const std::exception& error) {
            log->error("[EPG] EPG parser task failed: {}", error.what());
        }
        // On every path the inserter sees its channel closed; on a failure it
        // has been sent nothing.
        channel.close_sender();
        task_result.set_value(std::move(outcome));
    });

    // Works alongside the worker and has nothing to store until verification has passed, so it
    // spends the download waiting.
    auto inserted = run_program_inserter(
        *context.database, channel, context.emit, request.source_id, head.content_length, start);
    // Closed before the join: an inserter that gave up early takes no more batches, and a worker
    // still trying to send could otherwise hold the join up.
    channel.close_receiver();
    task.join();
    auto downloaded = task_future.get();
    // When both sides failed, the worker's error is the one returned.
    if (!downloaded)
        return downloaded.release_error();
    if (!inserted)
        return inserted.release_error();

    const auto& outcome = downloaded.value();
    EpgImportResult result;
    result.source_id = request.source_id;
    result.total_programs = outcome.result.total_programs;
    result.matched_programs = outcome.result.matched_programs;
    result.unmatched_channels = outcome.result.unmatched_channels;
    result.matched_channels = outcome.result.matched_channels;
    result.inserted_programs = inserted.value().inserted;
    result.insert_ms = inserted.value().insert_ms;
    result.lock_wait_ms = inserted.value().lock_wait_ms;
    result.bytes_processed = outcome.bytes_processed;
    result.download_ms = outcome.download_ms;
    result.parse_ms = outcome.parse_ms;
    // Decompression happens while the parser reads, so its time is already part of parse_ms and
    // has no figure of its own.
    result.decompress_ms = 0;
    result.duration_ms = ms_since(start);

    log->info("[EPG TIMING] source=\"{}\" url=\"{}\" download_ms={} decompress_ms={} parse_ms={} insert_ms={} "
              "lock_wait_ms={} total_ms={} bytes={} programs={} matched={} inserted={} unmatched_channels={} "
              "dropped_unreadable_times={}",
        source_label, shown_url, result.download_ms, result.decompress_ms, result.parse_ms, result.insert_ms,
        result.lock_wait_ms, result.duration_ms, result.bytes_processed, result.total_programs,
        result.matched_programs, result.inserted_programs, result.unmatched_channels, outcome.result.dropped_programs);
    // The application handle is optional; without one the import succeeds and no timing record is
    // appended.
    if (context.app)
        append_epg_timing_record(*context.app, request.source_id, request.source_name, request.epg_url, result);
    return result;
}

}
