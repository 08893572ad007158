#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "epg_streaming/guide_input.h"
#include "epg_streaming/progress.h"
#include "epg_streaming/records.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::epg_streaming {

struct StreamParseRequest {
    std::string source_id;
    std::string source_name;
    std::string epg_url;
    std::vector<ChannelMapping> channel_mappings;
    bool advanced_epg_matching = false;
    double timeshift_hours = 0; // carried, never applied to stored times
    bool clear_existing = false;
    std::optional<std::string> user_agent;
};

// What an import needs beside its arguments.
struct ImportContext {
    std::shared_ptr<dvr::DvrDatabase> database;
    ProgressEmitter emit;
    std::filesystem::path spool_folder;
    shell::AppHandle* app = nullptr; // for the timing log; none in some tests
    std::chrono::milliseconds connect_timeout { 12'000 };
    std::chrono::milliseconds total_timeout { 300'000 };
};

// Imports one source's guide from one URL: parses while downloading, spools the
// matched programmes to a temporary file, and replaces the stored guide only
// after the download and the document are verified complete.
Result<EpgImportResult> stream_parse_epg(const ImportContext& context, StreamParseRequest request);

}
