/*
 * Builds channel, category and programme records for the writer tests from a few ids. Names and
 * titles are derived from those ids, so id "7" gives "Channel 7", and optional fields stay empty
 * unless a caller fills them.
 */
#pragma once

#include "db_bulk_ops/data/bulk_records.h"

#include <fmt/format.h>

#include <string>

namespace kemra::db_bulk_ops::testing {

inline BulkChannel make_channel(const std::string& stream_id, const std::string& source_id = "s1",
    std::optional<std::string> category_ids = std::nullopt)
{
    BulkChannel channel;
    channel.stream_id = stream_id;
    channel.source_id = source_id;
    channel.name = "Channel " + stream_id;
    channel.category_ids = std::move(category_ids);
    return channel;
}

inline BulkCategory make_category(const std::string& category_id, const std::string& source_id = "s1")
{
    BulkCategory category;
    category.category_id = category_id;
    category.source_id = source_id;
    category.category_name = "Category " + category_id;
    return category;
}

/* The record is filled by position, so this order must follow the members of BulkProgram, with the
   source id after the end. The start is fixed and the default end lies centuries ahead, so a test
   passes an end only when expiry matters. */
inline BulkProgram make_program(const std::string& id, const std::string& stream_id, const std::string& source_id,
    const std::string& end = "2999-01-01T00:00:00Z")
{
    return BulkProgram { id, stream_id, "Title " + id, std::nullopt, std::nullopt, "2024-05-01T18:00:00Z", end, source_id };
}

}
