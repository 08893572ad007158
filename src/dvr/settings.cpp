/*
 * Builds the DVR settings record from stored rows of key and value text. get_settings starts from
 * a default-built record and passes each row to apply_setting, which picks the field by key and
 * converts the text. A key without a row therefore keeps its default.
 */
#include "dvr/settings.h"

#include "core/decimal.h"
#include "db/row_reader.h"
#include "dvr/store_support.h"

namespace kemra::dvr {

namespace {

void set_int32(std::int32_t& field, std::string_view value)
{
    // A failed parse is dropped here: the text "abc" for default_end_padding_sec leaves 300 in a
    // default record.
    if (auto parsed = parse_decimal<std::int32_t>(value))
        field = parsed.value();
}

}

// Flags behave unlike numbers: they take the result of a comparison, so an unlisted spelling such
// as "TRUE" sets false instead of keeping the earlier value.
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
        // The text "null" removes the age limit, while a missing row keeps 30 days.
        if (value == "null")
            settings.keep_recordings_days.reset();
        else if (auto parsed = parse_decimal<std::int32_t>(value))
            settings.keep_recordings_days = parsed.value();
    } else if (key == "default_start_padding_sec")
        set_int32(settings.default_start_padding_sec, value);
    else if (key == "default_end_padding_sec")
        set_int32(settings.default_end_padding_sec, value);
    else if (key == "max_disk_usage_percent") {
        if (auto parsed = parse_decimal<std::uint8_t>(value, DecimalSign::PlusOnly))
            settings.max_disk_usage_percent = parsed.value();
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
        // An unreadable column returns the error and discards the settings gathered so far.
        auto key = KEMRA_TRY(row.get<std::string>("key"));
        auto value = KEMRA_TRY(row.get<std::string>("value"));
        apply_setting(settings, key, value);
    }
    return settings;
}

}
