#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kemra::epg_streaming {

// One library stream and the guide channel it takes programmes from.
struct ChannelMapping {
    std::string epg_channel_id;
    std::string stream_id;
    std::string channel_name;
};

// One target source of an import that serves several sources.
struct EpgSourceRef {
    std::string source_id;
    std::string source_name;
    bool advanced_epg_matching = false;
    double timeshift_hours = 0;
    bool clear_existing = false;
};

// The outcome of importing one source; serialised with exactly these keys, in this order.
struct EpgImportResult {
    std::string source_id;
    std::uint64_t total_programs = 0;
    std::uint64_t matched_programs = 0;
    std::uint64_t inserted_programs = 0;
    std::uint64_t unmatched_channels = 0;
    std::uint64_t matched_channels = 0;
    std::uint64_t duration_ms = 0;
    std::uint64_t bytes_processed = 0;
    std::uint64_t download_ms = 0;
    std::uint64_t decompress_ms = 0;
    std::uint64_t parse_ms = 0;
    std::uint64_t insert_ms = 0;
    std::uint64_t lock_wait_ms = 0;
};

inline constexpr const char* PHASE_STREAMING = "streaming";
inline constexpr const char* PHASE_PARSING = "parsing";
inline constexpr const char* PHASE_INSERTING = "inserting";

// The payload of "epg:parse_progress".
struct EpgParseProgress {
    std::string source_id;
    std::string phase;
    std::uint64_t bytes_downloaded = 0;
    std::optional<std::uint64_t> total_bytes;
    std::uint64_t programs_parsed = 0;
    std::uint64_t programs_matched = 0;
    std::uint64_t programs_inserted = 0;
    std::optional<std::uint64_t> estimated_remaining_seconds;
};

inline constexpr const char* PARSE_PROGRESS_EVENT = "epg:parse_progress";

// Bridge decoding: an object with the listed keys (others ignored) or an array
// of exactly the fields in order. Error texts are the reader's reason.
Result<ChannelMapping> decode_channel_mapping(const Json& value);
Result<EpgSourceRef> decode_epg_source_ref(const Json& value);

Json to_json(const EpgImportResult& result);
Json to_json(const EpgParseProgress& progress);

}

namespace nlohmann {

// Lets the bridge's argument reader take lists of records.
template <>
struct adl_serializer<kemra::epg_streaming::ChannelMapping> {
    static void from_json(const json& value, kemra::epg_streaming::ChannelMapping& mapping);
};

template <>
struct adl_serializer<kemra::epg_streaming::EpgSourceRef> {
    static void from_json(const json& value, kemra::epg_streaming::EpgSourceRef& ref);
};

}
