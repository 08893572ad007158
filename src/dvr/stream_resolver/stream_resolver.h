#pragma once

#include "core/result.h"
#include <sqlite3.h>

#include <variant>
#include "dvr/database.h"
#include "dvr/schedules.h"

#include <optional>
#include <string>
#include <string_view>

namespace kemra::dvr {

// Server and credentials of an Xtream Codes live URL.
struct SourceConfig {
    std::string source_type = "xtream";
    std::string server_url;
    std::optional<std::string> username; // percent-decoded
    std::optional<std::string> password; // percent-decoded
    bool operator==(const SourceConfig&) const = default;
};

// "{server}/live/{user}/{pass}/{stream id}{.ts unless the id has a dot}";
// trailing slashes of the server dropped, user and password percent-encoded.
std::string build_xtream_live_url(
    std::string_view server, std::string_view username, std::string_view password, std::string_view stream_id);
// Server, user and password around the first "live" segment; none unless
// three segments follow it.
std::optional<SourceConfig> parse_xtream_live_url(std::string_view url);

// Column 0 of the first row of a one-parameter SELECT, as text. No row, a
// value that is not text and other database errors are told apart.
enum class SingleTextError { NoRow, NotText, Database };
struct SingleTextFailure {
    SingleTextError kind = SingleTextError::Database;
    Error error;
};
std::variant<std::string, SingleTextFailure> query_single_text(sqlite3* handle, std::string_view sql, std::string_view parameter);

// The channel's stored direct_url, none for no row or NULL; only database
// failures are errors.
Result<std::optional<std::string>> find_stored_stream_url(const DvrDatabase& database, std::string_view channel_id);

// The channel's stored direct_url; "No stream URL found for channel {id}"
// when there is none (no row or NULL).
Result<std::string> get_stored_stream_url(const DvrDatabase& database, std::string_view channel_id);

// The URL to record: the schedule's own (when not empty), else the channel's
// direct_url, else a fresh Xtream URL built from a sibling channel's
// credentials and the channel's Xtream stream id.
Result<std::string> resolve_stream_url(const DvrSchedule& schedule, const DvrDatabase& database);

}
