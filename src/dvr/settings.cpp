#include "dvr/settings.h"

#include "db/row_reader.h"
#include "dvr/store_support.h"

#include <charconv>
#include <limits>

namespace kemra::dvr {

namespace {

// A whole decimal number: one optional sign, then digits only, in range.
template <typename Integer>
std::optional<Integer> parse_whole(std::string_view text, bool minus_allowed)
{
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || (minus_allowed && text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    std::int64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
        return std::nullopt;
    return static_cast<Integer>(value);
}

void set_int32(std::int32_t& field, std::string_view value)
{
    if (auto parsed = parse_whole<std::int32_t>(value, true))
        field = *parsed;
}

}

void apply_setting(DvrSettings& settings, std::string_view key, std::string_view value)
{
    if (key == "storage_path")
        settings.storage_path = value;
    else if (key == "auto_convert_format")
        settings.auto_convert_format = value;
    else if (key == "reconnect_strategy")
        settings.reconnect_strategy = value;
    else if (key == "extra_input_args")
        settings.extra_input_args = value;
    else if (key == "extra_output_args")
        settings.extra_output_args = value;
    else if (key == "keep_recordings_days") {
        if (value == "null")
            settings.keep_recordings_days.reset();
        else if (auto parsed = parse_whole<std::int32_t>(value, true))
            settings.keep_recordings_days = *parsed;
    } else if (key == "default_start_padding_sec")
        set_int32(settings.default_start_padding_sec, value);
    else if (key == "default_end_padding_sec")
        set_int32(settings.default_end_padding_sec, value);
    else if (key == "max_disk_usage_percent") {
        if (auto parsed = parse_whole<std::uint8_t>(value, false))
            settings.max_disk_usage_percent = *parsed;
    } else if (key == "auto_cleanup_enabled")
        settings.auto_cleanup_enabled = value == "1" || value == "true";
    else if (key == "allow_permissive_hls_extensions")
        settings.allow_permissive_hls_extensions = value == "1" || value == "true" || value == "\"true\"";
}

Result<DvrSettings> get_settings(const DvrDatabase& database)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(), "SELECT key, value FROM dvr_settings"));
    db::RowReader row(statement);
    DvrSettings settings;
    while (KEMRA_TRY(statement.step())) {
        auto key = KEMRA_TRY(row.get<std::string>("key"));
        auto value = KEMRA_TRY(row.get<std::string>("value"));
        apply_setting(settings, key, value);
    }
    return settings;
}

}
