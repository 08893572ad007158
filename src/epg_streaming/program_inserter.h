#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "core/bounded_channel.h"
#include "epg_streaming/parsed_records.h"
#include "epg_streaming/program_spool.h"
#include "epg_streaming/progress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kemra::epg_streaming {

inline constexpr std::size_t BATCH_CHANNEL_CAPACITY = 4;

// A batch on its way to the writer: in memory, or one of a spool's batches,
// read when its turn comes so that queued batches cost no memory.
struct PendingBatch {
    ProgramBatch batch;
    std::shared_ptr<const ProgramSpool> spool; // set: the batch is the spool's batch `index`
    std::size_t index = 0;

    Result<ProgramBatch> take();
};

using BatchChannel = BoundedChannel<PendingBatch>;

struct InserterTotals {
    std::uint64_t inserted = 0;
    std::uint64_t insert_ms = 0;
    std::uint64_t lock_wait_ms = 0;
};

// Writes every batch that arrives on the channel for one source until the
// sender closes it, reporting "inserting" progress; a failed batch is logged
// and the rest still written, and the first failure is the result.
Result<InserterTotals> run_program_inserter(const dvr::DvrDatabase& database, BatchChannel& channel,
    const ProgressEmitter& emit, const std::string& source_id, std::optional<std::uint64_t> total,
    Clock::time_point reference);

}
