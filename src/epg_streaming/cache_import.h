#pragma once

#include "core/result.h"
#include "epg_streaming/records.h"
#include "epg_streaming/stream_import.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kemra::epg_streaming {

struct CacheImportRequest {
    std::string epg_url;
    std::string epg_link_id;
    std::optional<std::string> user_agent;
    std::vector<EpgSourceRef> sources;
    std::vector<std::string> unservable_feeds;
};

// A global EPG link's guide, downloaded once: the whole of it rewrites the
// link's cache file in `data_folder`, and what matches the sources' channels
// is stored for them and pins the filled streams to the link. Nothing is
// written anywhere unless the download is verified whole.
Result<std::vector<EpgImportResult>> cache_entire_epg_db(
    const ImportContext& context, const std::filesystem::path& data_folder, CacheImportRequest request);

}
