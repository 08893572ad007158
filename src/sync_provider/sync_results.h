/*
 * Holds what a provider sync reports, as bulk-write results for groups and entries beside the ids
 * parsed, with to_json overloads that turn each result into JSON.
 */
#pragma once

#include "core/json.h"
#include "db_bulk_ops/data/bulk_write_result.h"

#include <optional>
#include <string>
#include <vector>

namespace kemra::sync_provider {

using db_bulk_ops::BulkWriteResult;

struct M3uSyncResult {
    BulkWriteResult categories;
    BulkWriteResult channels;
    std::optional<std::string> epg_url;
    // The sync contract speaks of a caller's clean-up of missing ids, so an incomplete list here
    // could make that clean-up drop rows still on offer.
    std::vector<std::string> parsed_channel_ids;
    std::vector<std::string> parsed_category_ids;
};

struct XtreamSyncResult {
    BulkWriteResult categories;
    BulkWriteResult channels;
    std::vector<std::string> parsed_channel_ids;
    std::vector<std::string> parsed_category_ids;
};

// The answer of the Xtream on-demand syncs: their titles under `content`.
struct XtreamVodSyncResult {
    BulkWriteResult categories;
    BulkWriteResult content;
    std::vector<std::string> parsed_content_ids;
    std::vector<std::string> parsed_category_ids;
};

void to_json(Json& json, const M3uSyncResult& result);
void to_json(Json& json, const XtreamSyncResult& result);
void to_json(Json& json, const XtreamVodSyncResult& result);

}
