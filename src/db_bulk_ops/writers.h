#pragma once

#include "core/result.h"
#include "db_bulk_ops/data/bulk_records.h"
#include "db_bulk_ops/data/bulk_write_result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::dvr {
class DvrDatabase;
}

namespace kemra::db_bulk_ops {

// Each writer does its whole call in one BEGIN IMMEDIATE transaction on one
// pooled connection and rolls everything back on any error. The ones marked
// "retries" run the whole call again on a busy or locked database.

// Live library. Retries.
Result<BulkWriteResult> upsert_channels(const dvr::DvrDatabase& database, const std::vector<BulkChannel>& channels);
// The same from rows made one at a time into a reused record, for callers whose
// rows would cost more memory as records than as their own source data.
using ChannelRows = std::function<void(std::size_t index, BulkChannel& row)>;
Result<BulkWriteResult> upsert_channels(const dvr::DvrDatabase& database, std::size_t count, const ChannelRows& rows);
Result<BulkWriteResult> upsert_categories(const dvr::DvrDatabase& database, const std::vector<BulkCategory>& categories);
Result<BulkWriteResult> replace_programs(
    const dvr::DvrDatabase& database, const std::string& source_id, const std::vector<BulkProgram>& programs);
Result<BulkWriteResult> upsert_channel_metadata(
    const dvr::DvrDatabase& database, const std::vector<BulkChannelMetadata>& items);
Result<void> upsert_source_meta(const dvr::DvrDatabase& database, const SourceMetaUpdate& meta);

// Deletions by id; any number of ids in one transaction. No retry.
Result<std::uint64_t> delete_channels(const dvr::DvrDatabase& database, const std::vector<std::string>& stream_ids);
Result<std::uint64_t> delete_categories(const dvr::DvrDatabase& database, const std::vector<std::string>& category_ids);

// On-demand catalogue. No retry.
Result<BulkWriteResult> upsert_movies(const dvr::DvrDatabase& database, const std::vector<BulkMovie>& movies);
Result<BulkWriteResult> upsert_series(const dvr::DvrDatabase& database, const std::vector<BulkSeries>& series);
// The same from rows pulled one at a time: `next` answers the next row, which
// must stay as it is until the next call, or none when there are no more; an
// error from it rolls the whole write back and is the writer's answer.
using NextMovie = std::function<Result<const BulkMovie*>()>;
using NextSeries = std::function<Result<const BulkSeries*>()>;
Result<BulkWriteResult> upsert_movies(const dvr::DvrDatabase& database, const NextMovie& next);
Result<BulkWriteResult> upsert_series(const dvr::DvrDatabase& database, const NextSeries& next);
Result<BulkWriteResult> upsert_vod_categories(
    const dvr::DvrDatabase& database, const std::vector<BulkVodCategory>& categories);

// Any table, names checked and quoted, values bound. Retries.
Result<BulkWriteResult> bulk_insert_rows(const dvr::DvrDatabase& database, const BulkInsertRequest& request);

// A name made only of ASCII letters, digits and "_", in double quotes.
Result<std::string> quote_sql_identifier(std::string_view name);
// n copies of one row's placeholder group, e.g. "(?, ?)".
std::vector<std::string> repeat_placeholder_group(std::string_view group, std::size_t count);

}
