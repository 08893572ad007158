/*
 * Carries the row counts and elapsed milliseconds of one bulk write and turns them into a JSON
 * object whose keys match the member names.
 */
#pragma once

#include "core/json.h"

#include <cstdint>

namespace kemra::db_bulk_ops {

struct BulkWriteResult {
    std::uint64_t inserted = 0;
    std::uint64_t updated = 0;
    std::uint64_t deleted = 0;
    std::uint64_t duration_ms = 0;

    bool operator==(const BulkWriteResult&) const = default;
};

inline void to_json(Json& json, const BulkWriteResult& result)
{
    json = Json { { "inserted", result.inserted }, { "updated", result.updated }, { "deleted", result.deleted },
        { "duration_ms", result.duration_ms } };
}

}
