/*
 * Imports a guide from a local file into the database. The file is opened and sampled first, so an
 * unreadable file or one without guide markup is turned away while the old programs are still in
 * place. After the optional deletion, a parser thread sends batches into a bounded channel and the
 * calling thread writes them. Once both are done, the source's channel rows are replaced and the
 * counts and timings are returned.
 */
#include "epg_streaming/file_import.h"

#include "core/log.h"
#include "epg_streaming/channel_lookup.h"
#include "epg_streaming/guide_replacement.h"
#include "epg_streaming/logger.h"
#include "epg_streaming/program_inserter.h"
#include "epg_streaming/timing_log.h"
#include "epg_streaming/xmltv_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace kemra::epg_streaming {

namespace {

// Serves as message and as marker: FileSource::read() starts its errors with this text, and
// sample_epg_file() recognises them by that prefix. Both uses must keep sharing it.
constexpr const char* READ_FAILED = "Failed to read EPG file";

}

FileSource::~FileSource()
{
    ::close(m_fd);
}

Result<std::size_t> FileSource::read(std::span<char> buffer)
{
    while (true) {
        auto count = ::read(m_fd, buffer.data(), buffer.size());
        if (count >= 0)
            return static_cast<std::size_t>(count);
        // A signal that interrupts the read is no failure, so the call is repeated; a count of 0
        // is the end of the file.
        if (errno != EINTR)
            return Error::format("{}: {}", READ_FAILED, std::strerror(errno));
    }
}

Result<SampledEpgFile> sample_epg_file(const std::string& path)
{
    // Non-blocking only for the open, which would otherwise wait for a FIFO's writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        logger()->warn("[EPG] Could not open EPG file {}: {}", path, std::strerror(errno));
        return Error { "Failed to open EPG file" };
    }
    SampledEpgFile sampled;
    // The source owns the descriptor from here on, so each early return below closes it.
    sampled.file = std::make_unique<FileSource>(fd);
    struct stat info {};
    // Asked of the open descriptor, not the path, so the file checked is the one parsed even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Error::format("EPG file {} is not a regular file", path);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error { "Failed to open EPG file" };
    sampled.size = static_cast<std::uint64_t>(info.st_size);

    // The guide is built on the heap-held FileSource, whose address survives moving the struct.
    // Members are destroyed in reverse order, so the guide goes before its file.
    sampled.guide = std::make_unique<SampledGuide>(*sampled.file);
    // The file itself failing to read stops the import before anything is
    // deleted; a gzip error in the sample only shortens it.
    const auto& failure = sampled.guide->probe_error() ? sampled.guide->probe_error() : sampled.guide->sample_error();
    if (failure && failure->message.starts_with(READ_FAILED)) {
        logger()->warn("[EPG] Could not read EPG file {}: {}", path, failure->message);
        return Error { READ_FAILED };
    }
    if (!sampled.guide->has_xmltv_markup())
        return Error::format(
            "EPG file {} contained no XMLTV data (channels/programmes); keeping existing EPG data", path);
    return sampled;
}

Result<EpgImportResult> parse_epg_file(const ImportContext& context, FileParseRequest request)
{
    auto log = logger();
    log->info("Parsing local EPG file with streaming: {}, clear_existing: {}", request.file_path, request.clear_existing);
    auto start = Clock::now();
    auto lookup = build_channel_lookup(std::move(request.channel_mappings));
    auto sampled = KEMRA_TRY(sample_epg_file(request.file_path));

    if (request.clear_existing) {
        auto deleted = KEMRA_TRY(delete_old_programs(*context.database, request.source_id));
        log->info("[EPG] Deleted {} old programs for source {}", deleted, request.source_id);
        count_pin_kept_programs(*context.database, request.source_id);
    } else {
        log->info("[EPG] Skipping deletion of old programs because clear_existing is false");
    }

    BatchChannel channel(BATCH_CHANNEL_CAPACITY);
    auto parse_start = Clock::now();
    // Written by the parser thread and read here only after the join, which is why it needs no
    // lock. It stays empty when the parser throws.
    std::optional<XmltvParseResult> parsed;
    std::thread parser([&, lookup = std::move(lookup)]() mutable {
        ProgressThrottle throttle(parse_start);
        // Passes on whether the send worked, which tells the parser when the inserter no longer
        // takes batches.
        BatchSink sink = [&](ProgramBatch&& batch) { return channel.send(PendingBatch { std::move(batch), {}, 0 }); };
        ParseProgressCallback progress = [&](std::uint64_t read, std::uint64_t matched) {
            if (!throttle.should_emit() || !context.emit)
                return;
            EpgParseProgress event;
            event.source_id = request.source_id;
            event.phase = PHASE_PARSING;
            // A local file has nothing to download, so both byte fields carry its full size from
            // the first event; only the program counts move.
            event.bytes_downloaded = sampled.size.value_or(0);
            event.total_bytes = sampled.size;
            event.programs_parsed = read;
            event.programs_matched = matched;
            if (sampled.size && Clock::now() - parse_start >= std::chrono::seconds(1))
                event.estimated_remaining_seconds = 0;
            context.emit(event);
        };
        // An exception leaving the thread function would end the whole process, so it is logged
        // here and reported after the join through the empty result.
        try {
            parsed = parse_xmltv_stream(*sampled.guide, std::move(lookup), request.advanced_epg_matching, sink, progress);
        } catch (const std::exception& error) {
            log->error("[EPG] EPG file parser failed: {}", error.what());
        }
        // Reached after a caught exception too; without it the inserter would go on waiting for
        // batches.
        channel.close_sender();
    });
    auto inserted = run_program_inserter(
        *context.database, channel, context.emit, request.source_id, sampled.size, parse_start);
    // If the inserter gave up early, the parser may be waiting on a full channel. Closing this end
    // first releases it, so the join can return.
    channel.close_receiver();
    parser.join();
    // Checked before the inserter's outcome, so a parser failure is the one reported when both
    // fail.
    if (!parsed)
        return Error { "Parser task panicked" };
    if (!inserted)
        return inserted.release_error();
    // Covers parsing and inserting together, since they overlap; adding insert_ms to it would
    // count time twice. With 300 ms of sampling and deletion before 2000 ms of parsing, parse_ms
    // is 2000 while duration_ms is at least 2300.
    const std::uint64_t parse_ms = ms_since(parse_start);

    // The programs are already written by now, so a failure here is only logged and the import
    // still succeeds.
    auto replaced = replace_epg_channels(*context.database, request.source_id, parsed->channels);
    if (!replaced)
        log->warn("[EPG] Failed to insert epg_channels for source {}: {}", request.source_id, replaced.error().message);

    EpgImportResult result;
    result.source_id = request.source_id;
    result.total_programs = parsed->total_programs;
    result.matched_programs = parsed->matched_programs;
    result.unmatched_channels = parsed->unmatched_channels;
    result.matched_channels = parsed->matched_channels;
    result.inserted_programs = inserted.value().inserted;
    result.insert_ms = inserted.value().insert_ms;
    result.lock_wait_ms = inserted.value().lock_wait_ms;
    // The size on disk, so for a gzip guide this is the compressed size, not the amount of text
    // parsed.
    result.bytes_processed = sampled.size.value_or(0);
    result.parse_ms = parse_ms;
    result.duration_ms = ms_since(start);
    log->info("[EPG TIMING] source=\"{}\" file=\"{}\" download_ms={} decompress_ms={} parse_ms={} insert_ms={} "
              "lock_wait_ms={} total_ms={} bytes={} programs={} matched={} inserted={} unmatched_channels={}",
        result.source_id, request.file_path, result.download_ms, result.decompress_ms, result.parse_ms,
        result.insert_ms, result.lock_wait_ms, result.duration_ms, result.bytes_processed, result.total_programs,
        result.matched_programs, result.inserted_programs, result.unmatched_channels);
    if (context.app)
        append_epg_timing_record(*context.app, request.source_id, request.source_id, request.file_path, result);
    return result;
}

}
