#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "epg_streaming/parsed_records.h"

#include <cstdint>
#include <string_view>

namespace kemra::epg_streaming {

// One batch in one transaction: every programme upserted under the id
// "<stream>_<start>"; a row stored by another source keeps its source. Answers
// the rows written. Does not take the write lock.
Result<std::uint64_t> insert_program_batch(
    const dvr::DvrDatabase& database, std::string_view source_id, const ProgramBatch& batch);

struct BatchWrite {
    std::uint64_t written = 0;
    std::uint64_t lock_wait_ms = 0;
};

// The batch under the write lock, retried every 250 ms while the database is
// busy, until the lock wait reaches two minutes.
Result<BatchWrite> insert_program_batch_with_retry(
    const dvr::DvrDatabase& database, std::string_view source_id, const ProgramBatch& batch);

}
