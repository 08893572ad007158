#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "epg_streaming/records.h"

#include <optional>
#include <string>
#include <vector>

namespace kemra::epg_streaming {

// One target source of an import that serves several sources, with the
// channels that take part in it.
struct SourceMappings {
    std::string source_id;
    std::string source_name;
    std::vector<ChannelMapping> mappings;
    double timeshift_hours = 0;
    bool advanced_epg_matching = false;
    bool clear_existing = false;
};

// The channels of each source that need a guide from the feed `feed_ref`
// (streams pinned to it, and unpinned streams whose guide has run out), under
// the guide id the user's overrides choose. Sources with none are left out.
Result<std::vector<SourceMappings>> load_channel_mappings(const dvr::DvrDatabase& database,
    const std::vector<EpgSourceRef>& sources, const std::optional<std::string>& feed_ref,
    const std::vector<std::string>& unservable_feeds);

}
