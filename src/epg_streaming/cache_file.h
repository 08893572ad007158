#pragma once

#include "core/result.h"
#include "db/statement.h"
#include "epg_streaming/download_stream.h"
#include "epg_streaming/guide_replacement.h"
#include "epg_streaming/program_spool.h"
#include "epg_streaming/xmltv_parser.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::epg_streaming {

// A global EPG link's whole guide, kept next to kemra.db.
inline constexpr const char* CACHE_FILE_PATTERN = "epg_cache_{}.db";

// Whether a link id can name a cache file: 1 to 64 letters, digits, "_" or "-".
bool is_valid_epg_link_id(std::string_view link_id);

// What the pass that filled the cache file matched for the target sources.
struct CacheParseOutcome {
    std::map<std::string, std::shared_ptr<ProgramSpool>> matched_programs_by_source;
    std::map<std::string, SourceMatchStats> source_stats;
    ChannelOverrides channel_pins;
    std::uint64_t total_programs = 0;
    std::uint64_t cached_channels = 0;
    std::uint64_t cached_programs = 0;
};

struct CacheFileRequest {
    std::string shown_url; // redacted, for messages
    bool url_gzipped = false;
    std::string content_encoding;
    std::optional<std::uint64_t> content_length;
    std::filesystem::path cache_path;
    std::filesystem::path spool_folder;
    std::vector<MultiParseSource> sources;
};

// Rewrites the cache file from one download inside one transaction, which is
// committed only once the download and the document are verified whole;
// until then readers see the previous guide. The matched copies of the
// sources wait in spool files.
Result<CacheParseOutcome> cache_epg_to_file(GuideDownload& download, CacheFileRequest request);

// One guide programme, as read, into the cache's `programs` table; row errors
// are logged and skipped.
void insert_cached_program(db::Statement& insert, const ProgramView& program);

}
