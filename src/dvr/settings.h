#pragma once

#include "core/result.h"
#include "dvr/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::dvr {

// The DVR's user settings as the page stores them in dvr_settings, one row per
// key; a default-built record holds the defaults.
struct DvrSettings {
    std::string storage_path;                             // empty: the recorder's default folder
    std::string auto_convert_format = "none";             // "none", "mp4" or "mkv"
    std::string reconnect_strategy = "auto";
    std::string extra_input_args;
    std::string extra_output_args;
    std::optional<std::int32_t> keep_recordings_days = 30; // none: no age limit
    std::int32_t default_start_padding_sec = 60;
    std::int32_t default_end_padding_sec = 300;
    bool auto_cleanup_enabled = false;
    bool allow_permissive_hls_extensions = false;
    std::uint8_t max_disk_usage_percent = 80;

    bool operator==(const DvrSettings&) const = default;
};

// Lays one stored row over the record; unknown keys and values that do not
// parse leave it as it was.
void apply_setting(DvrSettings& settings, std::string_view key, std::string_view value);

// Reads every row over the defaults. Fails only when the database does.
Result<DvrSettings> get_settings(const DvrDatabase& database);

}
