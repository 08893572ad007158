/*
 * Writes each sync result as a JSON object whose keys are spelled like the struct's fields, so
 * renaming a key changes what readers of the JSON receive.
 */
#include "sync_provider/sync_results.h"

namespace kemra::sync_provider {

void to_json(Json& json, const M3uSyncResult& result)
{
    // A missing epg_url still gets its key, with null as the value, so the object's shape stays
    // the same.
    json = Json { { "categories", result.categories }, { "channels", result.channels },
        { "epg_url", result.epg_url ? Json(*result.epg_url) : Json(nullptr) },
        { "parsed_channel_ids", result.parsed_channel_ids }, { "parsed_category_ids", result.parsed_category_ids } };
}

void to_json(Json& json, const XtreamSyncResult& result)
{
    json = Json { { "categories", result.categories }, { "channels", result.channels },
        { "parsed_channel_ids", result.parsed_channel_ids }, { "parsed_category_ids", result.parsed_category_ids } };
}

void to_json(Json& json, const XtreamVodSyncResult& result)
{
    json = Json { { "categories", result.categories }, { "content", result.content },
        { "parsed_content_ids", result.parsed_content_ids }, { "parsed_category_ids", result.parsed_category_ids } };
}

}
