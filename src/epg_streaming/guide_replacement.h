#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "epg_streaming/parsed_records.h"
#include "epg_streaming/xmltv_parser.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kemra::epg_streaming {

// The source's guide channels replaced by `channels` in one transaction.
Result<std::uint64_t> replace_epg_channels(
    const dvr::DvrDatabase& database, std::string_view source_id, const std::vector<ParsedChannel>& channels);

// All programmes of the source, except those of streams pinned to another feed
// that ended less than a day ago. Answers the rows deleted.
Result<std::uint64_t> delete_old_programs(const dvr::DvrDatabase& database, std::string_view source_id);

// Logs how many programmes the feed pins kept over the wipe; never fails.
void count_pin_kept_programs(const dvr::DvrDatabase& database, std::string_view source_id);

}
