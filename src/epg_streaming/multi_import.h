#pragma once

#include "core/result.h"
#include "epg_streaming/records.h"
#include "epg_streaming/stream_import.h"

#include <optional>
#include <string>
#include <vector>

namespace kemra::epg_streaming {

struct MultiParseRequest {
    std::string epg_url;
    std::vector<EpgSourceRef> sources;
    std::optional<std::string> user_agent;
    std::optional<std::string> feed_ref;
    std::vector<std::string> unservable_feeds;
};

// One download and one parse of a guide for every source that still needs
// guide data from it; each source's matched programmes wait in a spool until
// the download and the document are verified, then replace its guide.
// Answers one result per target source, in the order asked.
Result<std::vector<EpgImportResult>> stream_parse_epg_multi(const ImportContext& context, MultiParseRequest request);

}
