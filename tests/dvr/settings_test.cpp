/*
 * Checks how text rows in dvr_settings become a DvrSettings, and which texts are passed over.
 * parse_cases pairs a key and value with the change they should make to the defaults. One test
 * stores each case and reads it through get_settings; another holds the same cases against a JSON
 * fixture, with settings_json as the common form. A changed reading rule therefore needs its case
 * changed here and the fixture written anew.
 */
#include "core/json.h"
#include "dvr/settings.h"
#include "dvr/store_origins.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace kemra::dvr {
namespace {

using Settings = StoreTest;
KEMRA_BOTH_ORIGINS(Settings);

// The effect is a function and not a finished DvrSettings, so a case states only the field it
// touches and the others stay at whatever the defaults are.
struct ParseCase {
    const char* key;
    std::string value;
    std::function<void(DvrSettings&)> expect; // applied to the defaults
};

// How one stored row reads. The page's settings form is tested against the
// same table through tests/fixtures/dvr/settings_parse.json.
std::vector<ParseCase> parse_cases()
{
    // For a row the reader passes over: the field keeps its default and the read still succeeds.
    auto keep = [](DvrSettings&) {};
    // A number counts only if the whole text is one: a leading plus is fine, but a space, suffix,
    // decimal point or exponent is not. The field's type sets the range, so the percentage takes
    // 255 but not 256, with no cap at 100, and a padding takes -2147483648 but not 2147483648.
    // Bare null clears keep_recordings_days; quoted null does not. A quoted true turns on
    // allow_permissive_hls_extensions but not auto_cleanup_enabled. Text settings keep their
    // quotes and spaces, and keys are case-sensitive.
    return {
        { "keep_recordings_days", "null", [](DvrSettings& s) { s.keep_recordings_days.reset(); } },
        { "keep_recordings_days", "7", [](DvrSettings& s) { s.keep_recordings_days = 7; } },
        { "keep_recordings_days", "abc", keep },
        { "keep_recordings_days", "", keep },
        { "keep_recordings_days", "\"null\"", keep },
        { "max_disk_usage_percent", "255", [](DvrSettings& s) { s.max_disk_usage_percent = 255; } },
        { "max_disk_usage_percent", "256", keep },
        { "max_disk_usage_percent", "+90", [](DvrSettings& s) { s.max_disk_usage_percent = 90; } },
        { "max_disk_usage_percent", "-5", keep },
        { "max_disk_usage_percent", "95.0", keep },
        { "max_disk_usage_percent", "0", [](DvrSettings& s) { s.max_disk_usage_percent = 0; } },
        { "default_start_padding_sec", " 90", keep },
        { "default_start_padding_sec", "90s", keep },
        { "default_start_padding_sec", "-30", [](DvrSettings& s) { s.default_start_padding_sec = -30; } },
        { "default_start_padding_sec", "+45", [](DvrSettings& s) { s.default_start_padding_sec = 45; } },
        { "default_start_padding_sec", "2147483648", keep },
        { "default_start_padding_sec", "-2147483648", [](DvrSettings& s) { s.default_start_padding_sec = -2147483648; } },
        { "default_start_padding_sec", "+", keep },
        { "default_end_padding_sec", "120", [](DvrSettings& s) { s.default_end_padding_sec = 120; } },
        { "default_end_padding_sec", "1e3", keep },
        { "allow_permissive_hls_extensions", "\"true\"", [](DvrSettings& s) { s.allow_permissive_hls_extensions = true; } },
        { "allow_permissive_hls_extensions", "true", [](DvrSettings& s) { s.allow_permissive_hls_extensions = true; } },
        { "allow_permissive_hls_extensions", "1", [](DvrSettings& s) { s.allow_permissive_hls_extensions = true; } },
        { "allow_permissive_hls_extensions", "TRUE", keep },
        { "allow_permissive_hls_extensions", "yes", keep },
        { "auto_cleanup_enabled", "\"true\"", keep },
        { "auto_cleanup_enabled", "true", [](DvrSettings& s) { s.auto_cleanup_enabled = true; } },
        { "auto_cleanup_enabled", "1", [](DvrSettings& s) { s.auto_cleanup_enabled = true; } },
        { "auto_cleanup_enabled", "TRUE", keep },
        { "auto_cleanup_enabled", " true", keep },
        { "auto_convert_format", "\"mp4\"", [](DvrSettings& s) { s.auto_convert_format = "\"mp4\""; } },
        { "auto_convert_format", "mkv", [](DvrSettings& s) { s.auto_convert_format = "mkv"; } },
        { "storage_path", " /media/rec ", [](DvrSettings& s) { s.storage_path = " /media/rec "; } },
        { "reconnect_strategy", "", [](DvrSettings& s) { s.reconnect_strategy = ""; } },
        { "extra_input_args", "-rw_timeout 5000000", [](DvrSettings& s) { s.extra_input_args = "-rw_timeout 5000000"; } },
        { "extra_output_args", "-map 0", [](DvrSettings& s) { s.extra_output_args = "-map 0"; } },
        { "Storage_Path", "/elsewhere", keep },
        { "separate_download_folders", "false", keep },
    };
}

// A field missing here would go unnoticed by every comparison made through this form, so a new
// setting has to be added. An unset keep_recordings_days becomes an explicit null.
Json settings_json(const DvrSettings& s)
{
    return Json {
        { "storage_path", s.storage_path },
        { "auto_convert_format", s.auto_convert_format },
        { "reconnect_strategy", s.reconnect_strategy },
        { "extra_input_args", s.extra_input_args },
        { "extra_output_args", s.extra_output_args },
        { "keep_recordings_days", s.keep_recordings_days ? Json(*s.keep_recordings_days) : Json(nullptr) },
        { "default_start_padding_sec", s.default_start_padding_sec },
        { "default_end_padding_sec", s.default_end_padding_sec },
        { "auto_cleanup_enabled", s.auto_cleanup_enabled },
        { "allow_permissive_hls_extensions", s.allow_permissive_hls_extensions },
        { "max_disk_usage_percent", s.max_disk_usage_percent },
    };
}

TEST_P(Settings, EmptyTableReadsAsTheDefaults)
{
    auto settings = get_settings(db());
    ASSERT_TRUE(settings) << settings.error().message;
    // The defaults are spelled out because the case table starts from a DvrSettings built in code:
    // if a default changed, both sides there would move together and still agree.
    EXPECT_EQ(settings_json(settings.value()),
        Json::parse(R"({"storage_path": "", "auto_convert_format": "none", "reconnect_strategy": "auto", "extra_input_args": "",
            "extra_output_args": "", "keep_recordings_days": 30, "default_start_padding_sec": 60, "default_end_padding_sec": 300,
            "auto_cleanup_enabled": false, "allow_permissive_hls_extensions": false, "max_disk_usage_percent": 80})"));
}

TEST_P(Settings, EachStoredFormReadsByItsKeysRule)
{
    for (const auto& c : parse_cases()) {
        // A row left from the case before would be laid into this one's result.
        database.exec("DELETE FROM dvr_settings");
        auto connection = database.raw_connection();
        auto insert = db::Statement::prepare(connection.handle(), "INSERT INTO dvr_settings (key, value) VALUES (?1, ?2)").release_value();
        // Binding the value, instead of pasting it into the SQL, lets its quotes and spaces arrive
        // unchanged.
        insert.bind_all(std::string_view(c.key), c.value);
        ASSERT_TRUE(insert.run());

        DvrSettings expected;
        c.expect(expected);
        auto settings = get_settings(db());
        ASSERT_TRUE(settings) << settings.error().message;
        EXPECT_EQ(settings_json(settings.value()), settings_json(expected)) << c.key << " = [" << c.value << "]";
    }
}

TEST_P(Settings, RowsAreLaidOverEachOtherAndABlobFailsTheRead)
{
    database.exec("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '/rec'), ('keep_recordings_days', 'null'), "
                  "('auto_cleanup_enabled', 'true'), ('max_disk_usage_percent', '90')");
    auto settings = get_settings(db()).value();
    EXPECT_EQ(settings.storage_path, "/rec");
    EXPECT_EQ(settings.keep_recordings_days, std::nullopt);
    EXPECT_TRUE(settings.auto_cleanup_enabled);
    EXPECT_EQ(settings.max_disk_usage_percent, 90);

    // The x literal stores a blob, and this one row fails the whole read although the four before
    // it are readable. A text that is merely no number, such as abc, would only have left its
    // default in place.
    database.exec("INSERT INTO dvr_settings (key, value) VALUES ('extra_input_args', x'2d72')");
    auto failed = get_settings(db());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Invalid column type Blob at column value: Text expected");
}

TEST(SettingsFixture, PageCaseTableMatchesTheNativeReader)
{
    // Built from the expected settings without calling get_settings, so no database is needed; the
    // test that stores each case is what ties the reader to this table.
    Json cases = Json::array();
    for (const auto& c : parse_cases()) {
        DvrSettings expected;
        c.expect(expected);
        cases.push_back({ { "key", c.key }, { "value", c.value }, { "settings", settings_json(expected) } });
    }
    Json table = { { "defaults", settings_json(DvrSettings {}) }, { "cases", cases } };
    auto path = testing::fixture_path("dvr/settings_parse.json");
    // Only the variable's presence is tested, so even 0 or an empty value turns writing on. The
    // write comes before the read below, so a regenerating run compares against the new content.
    if (std::getenv("KEMRA_WRITE_FIXTURES")) {
        std::filesystem::create_directories(path.parent_path());
        testing::write_text(path, table.dump(2) + "\n");
    }
    auto stored = Json::parse(testing::read_fixture("dvr/settings_parse.json"));
    EXPECT_EQ(stored, table) << "regenerate with KEMRA_WRITE_FIXTURES=1 when the reader changes on purpose";
}

}
}
