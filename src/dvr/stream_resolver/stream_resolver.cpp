/*
 * Finds the URL a recording should read from. resolve_stream_url tries the schedule's own URL,
 * then the channel's stored one, and last builds an Xtream URL from a sibling channel's
 * credentials. The lookups go through query_single_text, whose failure kinds let optional_text
 * treat a missing value as a reason to try the next source, while a database error ends the
 * search. The parser and the builder are counterparts: one decodes the user and password, the
 * other encodes them again.
 */
#include "dvr/stream_resolver/stream_resolver.h"

#include "core/log.h"
#include "core/percent_encoding.h"
#include "db/statement.h"
#include "dvr/logger.h"
#include "dvr/recorder/stream_url_mask.h"

#include <fmt/format.h>

#include <vector>

namespace kemra::dvr {

namespace {

std::vector<std::string_view> split_segments(std::string_view url)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        auto slash = url.find('/', start);
        segments.push_back(url.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            return segments;
        start = slash + 1;
    }
}

// None when the lookup found no usable text; an error only for a database failure.
Result<std::optional<std::string>> optional_text(sqlite3* handle, std::string_view sql, std::string_view parameter)
{
    // A NULL column comes back as NotText, so it ends up as none, just like a missing row.
    auto answer = query_single_text(handle, sql, parameter);
    if (auto* text = std::get_if<std::string>(&answer))
        return std::optional<std::string>(std::move(*text));
    auto& failure = std::get<SingleTextFailure>(answer);
    if (failure.kind == SingleTextError::Database)
        return std::move(failure.error);
    return std::optional<std::string>();
}

constexpr std::string_view CHANNEL_URL = "SELECT direct_url FROM channels WHERE stream_id = ?1";
// The LIKE pattern is only a first filter: it does not check that three segments follow "live", so
// the parser may still refuse the URL found.
constexpr std::string_view SOURCE_URL =
    "SELECT direct_url FROM channels WHERE source_id = ?1 AND direct_url IS NOT NULL AND direct_url LIKE '%/live/%' LIMIT 1";
constexpr std::string_view XTREAM_STREAM_ID = "SELECT xtream_stream_id FROM channels WHERE stream_id = ?1";

}

std::string build_xtream_live_url(
    std::string_view server, std::string_view username, std::string_view password, std::string_view stream_id)
{
    while (server.ends_with('/'))
        server.remove_suffix(1);
    auto extension = stream_id.find('.') == std::string_view::npos ? ".ts" : "";
    return fmt::format("{}/live/{}/{}/{}{}", server, percent_encode(username), percent_encode(password), stream_id, extension);
}

std::optional<SourceConfig> parse_xtream_live_url(std::string_view url)
{
    auto segments = split_segments(url);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i] != "live")
            continue;
        // The first "live" decides: with too few segments after it, a later one is not tried.
        if (segments.size() - i - 1 < 3)
            return std::nullopt;
        SourceConfig config;
        for (std::size_t j = 0; j < i; ++j) {
            // The slash depends on the index and not on the text so far, which keeps the empty
            // segment of "//" in place.
            if (j)
                config.server_url += '/';
            config.server_url += segments[j];
        }
        config.username = percent_decode_lenient(segments[i + 1]);
        config.password = percent_decode_lenient(segments[i + 2]);
        return config;
    }
    return std::nullopt;
}

std::variant<std::string, SingleTextFailure> query_single_text(sqlite3* handle, std::string_view sql, std::string_view parameter)
{
    auto statement = db::Statement::prepare(handle, sql);
    if (!statement)
        return SingleTextFailure { SingleTextError::Database, statement.error() };
    auto& prepared = statement.value();
    prepared.bind(1, parameter);
    auto row = prepared.step();
    if (!row)
        return SingleTextFailure { SingleTextError::Database, row.error() };
    if (!row.value())
        return SingleTextFailure { SingleTextError::NoRow, Error { "Query returned no rows" } };
    // The type is checked before the text is read, because SQLite converts a number to text on
    // request and the type is no longer defined after such a conversion.
    if (sqlite3_column_type(prepared.handle(), 0) != SQLITE_TEXT)
        return SingleTextFailure { SingleTextError::NotText, Error { "Invalid column type" } };
    return prepared.column_text(0);
}

Result<std::optional<std::string>> find_stored_stream_url(const DvrDatabase& database, std::string_view channel_id)
{
    auto connection = KEMRA_TRY(database.get_connection());
    return optional_text(connection.handle(), CHANNEL_URL, channel_id);
}

Result<std::string> get_stored_stream_url(const DvrDatabase& database, std::string_view channel_id)
{
    auto url = KEMRA_TRY(find_stored_stream_url(database, channel_id));
    if (!url)
        return Error::format("No stream URL found for channel {}", channel_id);
    // A live URL carries the user and password in its path, so log lines show it masked.
    logger()->debug("Found stored URL for channel {}: {}", channel_id, mask_stream_url(*url));
    return std::move(*url);
}

Result<std::string> resolve_stream_url(const DvrSchedule& schedule, const DvrDatabase& database)
{
    logger()->debug("Resolving stream URL for channel {} from source {}", schedule.channel_id, schedule.source_id);
    // An empty URL in the schedule counts as none and leads on to the database.
    if (schedule.stream_url && !schedule.stream_url->empty()) {
        logger()->info("Using pre-resolved stream URL from schedule: {}", mask_stream_url(*schedule.stream_url));
        return *schedule.stream_url;
    }
    logger()->warn("No pre-resolved stream_url found in schedule {}, falling back to URL regeneration", schedule.id);

    // One connection serves all the lookups below.
    auto connection = KEMRA_TRY(database.get_connection());
    auto stored = KEMRA_TRY(optional_text(connection.handle(), CHANNEL_URL, schedule.channel_id));
    if (stored) {
        logger()->debug("Found stored URL for channel {}: {}", schedule.channel_id, mask_stream_url(*stored));
        return std::move(*stored);
    }
    // No URL of its own: an Xtream channel's live URL can be rebuilt from the
    // credentials in any sibling's URL and the channel's provider stream id
    // (its library id joins the source id and that number, so it is never the
    // number itself).
    auto stream_id = KEMRA_TRY(optional_text(connection.handle(), XTREAM_STREAM_ID, schedule.channel_id));
    // Without a provider stream id no URL can be built, so the sibling is not even looked up.
    if (stream_id && !stream_id->empty()) {
        auto sibling = KEMRA_TRY(optional_text(connection.handle(), SOURCE_URL, schedule.source_id));
        // An empty server is refused: "/live/a/b/1" parses, but has nothing before "live" to
        // connect to. User and password can be dereferenced because the parser sets both in each
        // config it returns.
        if (auto config = sibling ? parse_xtream_live_url(*sibling) : std::nullopt; config && !config->server_url.empty()) {
            logger()->info("Generated fresh Xtream URL for channel {}", schedule.channel_id);
            return build_xtream_live_url(config->server_url, *config->username, *config->password, *stream_id);
        }
    }
    logger()->debug("No source config found, using stored direct_url");
    return Error::format("No stream URL found for channel {}", schedule.channel_id);
}

}
