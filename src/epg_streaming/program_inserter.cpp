/*
 * Drains the channel for one source, writing each batch to the database and adding up the rows and
 * the lock waits. The loop ends when receive() yields nothing. A batch that cannot be read or
 * written is skipped, so later ones still go in, but the caller then gets the first error instead
 * of the totals. An empty `emit` turns progress reports off.
 */
#include "epg_streaming/program_inserter.h"

#include "core/heap.h"
#include "core/log.h"
#include "epg_streaming/program_writer.h"

namespace kemra::epg_streaming {

namespace {

constexpr std::uint64_t PROGRESS_EVERY_BATCHES = 5;

// Downloaded bytes are set equal to the total, or to 0 when the total is unknown.
EpgParseProgress inserting(const std::string& source_id, std::optional<std::uint64_t> total)
{
    EpgParseProgress progress;
    progress.source_id = source_id;
    progress.phase = PHASE_INSERTING;
    progress.bytes_downloaded = total.value_or(0);
    progress.total_bytes = total;
    return progress;
}

}

// An in-memory batch is moved out, so it can be taken only once.
Result<ProgramBatch> PendingBatch::take()
{
    if (!spool)
        return std::move(batch);
    return spool->read_batch(index);
}

Result<InserterTotals> run_program_inserter(const dvr::DvrDatabase& database, BatchChannel& channel,
    const ProgressEmitter& emit, const std::string& source_id, std::optional<std::uint64_t> total,
    Clock::time_point reference)
{
    auto log = log::logger("kemra::epg_streaming");
    if (emit)
        emit(inserting(source_id, total));

    std::uint64_t batches = 0;
    InserterTotals totals;
    std::optional<Clock::time_point> first_batch;
    std::optional<Error> first_error;
    while (auto pending = channel.receive()) {
        // Timing starts at the first arrival, so insert_ms leaves out the wait for it and stays 0
        // when no batch comes.
        if (!first_batch)
            first_batch = Clock::now();
        ++batches;
        auto batch = pending->take();
        if (!batch) {
            log->warn("Failed to insert batch: {}", batch.error().message);
            if (!first_error)
                first_error = batch.release_error();
            continue;
        }
        auto written = insert_program_batch_with_retry(database, source_id, batch.value());
        if (!written) {
            log->warn("Failed to insert batch: {}", written.error().message);
            if (!first_error)
                first_error = written.release_error();
            continue;
        }
        totals.inserted += written.value().written;
        totals.lock_wait_ms += written.value().lock_wait_ms;
        // Failed batches are counted but skip this check: if batch 5 fails, the next possible
        // report is after batch 10.
        if (batches % PROGRESS_EVERY_BATCHES == 0 && emit) {
            auto progress = inserting(source_id, total);
            progress.programs_inserted = totals.inserted;
            progress.estimated_remaining_seconds = insert_estimate(totals.inserted, Clock::now() - reference);
            emit(progress);
        }
    }
    if (first_batch)
        totals.insert_ms = ms_since(*first_batch);
    release_free_heap_memory();
    log->info("[EPG] Inserter finished: {} batches, {} programs inserted ({}ms waiting on DB lock)", batches,
        totals.inserted, totals.lock_wait_ms);
    if (first_error)
        return std::move(*first_error);
    return totals;
}

}
