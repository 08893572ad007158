/*
 * Syncs a source's live channels into the database, from an M3U playlist or from the category and
 * stream lists of an Xtream server. Both paths choose a user agent, download, parse, note the
 * parsed ids and then upsert categories before channels, whose rows are filled by index through a
 * callback. download() words and logs its failures by a Labels table. Neither path writes before
 * all its lists are downloaded and parsed, so a failure up to that point leaves the database as it
 * was.
 */
#include "sync_provider/sync.h"

#include "core/log.h"
#include "core/percent_encoding.h"
#include "core/redact.h"
#include "db_bulk_ops/writers.h"
#include "dvr/database.h"
#include "sync_provider/m3u_playlist.h"
#include "sync_provider/sync_support.h"
#include "sync_provider/text_decode.h"
#include "sync_provider/unicode.h"
#include "sync_provider/xtream_records.h"

namespace kemra::sync_provider {

namespace {

// The wording for one kind of download. Each table below sets exactly one of read_failed and
// parse_failed: when read_failed is null, download() hands a Read failure to unreadable_list,
// which needs parse_failed.
struct Labels {
    const char* tag;            // "[M3U Sync]"
    const char* connect_failed; // "Failed to connect to M3U URL: {}"
    const char* status_failed;
    const char* read_failed;    // nullptr: a body that breaks off is an unreadable list
    const char* parse_failed;   // the log line of an unreadable list
};

constexpr Labels M3U = { "[M3U Sync]", "Failed to connect to M3U URL: {}", "HTTP error from M3U URL: {}",
    "Failed to read M3U content: {}", nullptr };
constexpr Labels XTREAM_CATEGORIES = { "[Xtream Sync]", "Failed to connect to Xtream categories: {}",
    "HTTP error from Xtream categories: {}", nullptr, "[Xtream Sync] Failed to parse categories: {}" };
constexpr Labels XTREAM_STREAMS = { "[Xtream Sync]", "Failed to connect to Xtream streams: {}",
    "HTTP error from Xtream streams: {}", nullptr, "[Xtream Sync] Failed to parse streams: {}" };

// A list that could not be read: the cause alone is the error, the log line names the list.
Error unreadable_list(const Labels& labels, std::string_view cause)
{
    auto message = redact_text(fmt::format("error decoding response body: {}", cause));
    logger()->error(fmt::runtime(labels.parse_failed), message);
    return Error { std::move(message) };
}

Result<ProviderAnswer> download(net::HttpClient& client, const std::string& url, const std::string& user_agent,
    const ProviderHttpOptions& options, const Labels& labels)
{
    auto outcome = fetch_answer(client, url, user_agent, options);
    if (auto* answer = std::get_if<ProviderAnswer>(&outcome))
        return std::move(*answer);
    const auto& failure = std::get<FetchFailure>(outcome);
    // Covers an oversized answer too, since fetch_answer reports that as Read.
    if (failure.kind == FetchFailure::Kind::Read && !labels.read_failed)
        return unreadable_list(labels, failure.cause);
    const char* text = failure.kind == FetchFailure::Kind::Connect ? labels.connect_failed
        : failure.kind == FetchFailure::Kind::Status                ? labels.status_failed
                                                                    : labels.read_failed;
    // fmt::runtime is needed because the template is picked at run time. Each template may hold
    // only one {}, as a second would find no argument and throw.
    return logged_error(labels.tag, fmt::format(fmt::runtime(text), failure.cause));
}

}

// The credentials travel in the query and pass through percent_encode; action is inserted as it
// stands, so it has to be a plain word such as get_live_streams.
std::string xtream_api_url(std::string_view base_url, std::string_view username, std::string_view password,
    std::string_view action)
{
    return fmt::format("{}/player_api.php?username={}&password={}&action={}", without_trailing_slashes(base_url),
        percent_encode(username), percent_encode(password), action);
}

// The credentials are path segments here, hence the encoding; stream_id goes in unencoded.
std::string xtream_live_url(std::string_view base_url, std::string_view username, std::string_view password,
    std::string_view stream_id)
{
    return fmt::format("{}/live/{}/{}/{}.ts", without_trailing_slashes(base_url), percent_encode(username),
        percent_encode(password), stream_id);
}

// extension comes without its dot, which the format supplies: stream 42 with mkv ends in "42.mkv".
std::string xtream_movie_url(std::string_view base_url, std::string_view username, std::string_view password,
    std::string_view stream_id, std::string_view extension)
{
    return fmt::format("{}/movie/{}/{}/{}.{}", without_trailing_slashes(base_url), percent_encode(username),
        percent_encode(password), stream_id, extension);
}

Result<M3uSyncResult> sync_m3u(const dvr::DvrDatabase& database, const M3uSyncRequest& request, const ProviderHttpOptions& options)
{
    logger()->info("[M3U Sync] Starting native sync for {}", request.source_id);
    auto user_agent = effective_user_agent(request.user_agent);
    auto client = KEMRA_TRY(provider_client(user_agent));
    auto answer = KEMRA_TRY(download(client, request.url, user_agent, options, M3U));

    auto text = decode_body(std::move(answer.body), answer.content_type);
    if (text.detected_encoding)
        logger()->warn("[M3U Sync] The playlist names no character set and is not UTF-8; read as {}", *text.detected_encoding);
    // The entries are views into text.text, so text must stay in scope and unmodified until the
    // channels are written.
    auto playlist = parse_m3u(text.text, request.source_id);
    if (trim(text.text).empty())
        return logged_error(M3U.tag, "Invalid M3U content: the answer is empty");
    // Asks for playlist lines, not entries: a bare #EXTM3U header passes and syncs zero channels,
    // while a web page sent with a success status stops here, before the first write.
    if (!playlist.has_playlist_lines)
        return logged_error(M3U.tag, "Invalid M3U content: the answer is not a playlist");

    M3uSyncResult result;
    result.epg_url = playlist.epg_url;
    result.parsed_category_ids.reserve(playlist.categories.size());
    for (const auto& category : playlist.categories)
        result.parsed_category_ids.push_back(category.category_id);
    result.categories = KEMRA_TRY(db_bulk_ops::upsert_categories(database, playlist.categories));

    result.parsed_channel_ids.reserve(playlist.entries.size());
    // Copied into strings, since the result outlives the playlist that the views point into.
    for (const auto& entry : playlist.entries)
        result.parsed_channel_ids.emplace_back(entry.stream_id);
    // Passes a count and a filler instead of finished rows, so the playlist has to live through
    // the call.
    result.channels = KEMRA_TRY(db_bulk_ops::upsert_channels(database, playlist.entries.size(),
        [&](std::size_t index, db_bulk_ops::BulkChannel& row) { playlist.fill_channel(index, request.source_id, row); }));

    logger()->info("[M3U Sync] Competed successfully: {} categories, {} channels", rows_written(result.categories),
        rows_written(result.channels));
    return result;
}

Result<XtreamSyncResult> sync_xtream(
    const dvr::DvrDatabase& database, const XtreamSyncRequest& request, const ProviderHttpOptions& options)
{
    logger()->info("[Xtream Sync] Starting native sync for {}", request.source_id);
    auto user_agent = effective_user_agent(request.user_agent);
    auto client = KEMRA_TRY(provider_client(user_agent));
    XtreamReader reader;
    auto download_list = [&](std::string_view action, const Labels& labels) {
        return download(
            client, xtream_api_url(request.base_url, request.username, request.password, action), user_agent, options, labels);
    };

    auto categories_answer = KEMRA_TRY(download_list("get_live_categories", XTREAM_CATEGORIES));
    auto categories = reader.categories(categories_answer.body);
    if (!categories)
        return unreadable_list(XTREAM_CATEGORIES, categories.error().message);
    // Built before the reader is used again for the streams, and held back until both lists have
    // been read.
    std::vector<db_bulk_ops::BulkCategory> category_rows;
    category_rows.reserve(categories.value().size());
    for (std::size_t i = 0; i < categories.value().size(); ++i) {
        const auto& record = categories.value()[i];
        db_bulk_ops::BulkCategory row;
        // The source prefix separates equal ids of different sources: category 7 of source abc
        // becomes "abc_7". fill builds the same form for a stream's category, and the two must
        // agree for a channel to refer to its category.
        row.category_id = fmt::format("{}_{}", request.source_id, record.category_id);
        row.source_id = request.source_id;
        row.category_name = std::string(record.category_name);
        row.parent_id = record.parent_id;
        row.display_order = static_cast<std::int32_t>(i);
        category_rows.push_back(std::move(row));
    }

    // Fetched before the categories are written, so a failing streams list leaves no half-finished
    // sync behind.
    auto streams_answer = KEMRA_TRY(download_list("get_live_streams", XTREAM_STREAMS));
    auto streams = reader.streams(streams_answer.body);
    if (!streams)
        return unreadable_list(XTREAM_STREAMS, streams.error().message);

    // Streams without a usable id get no row; their position still counts.
    struct Usable {
        std::size_t record;
        std::string id_text;
    };
    // Maps a row's index to its record. Of three streams where the second has no id, usable holds
    // records 0 and 2, so row 1 is filled from record 2 and gets provider_order 2.
    std::vector<Usable> usable;
    usable.reserve(streams.value().size());
    for (std::size_t i = 0; i < streams.value().size(); ++i) {
        if (auto id = json_value_to_text(streams.value()[i].stream_id))
            usable.push_back({ i, std::move(*id) });
    }

    XtreamSyncResult result;
    for (const auto& row : category_rows)
        result.parsed_category_ids.push_back(row.category_id);
    result.categories = KEMRA_TRY(db_bulk_ops::upsert_categories(database, category_rows));

    result.parsed_channel_ids.reserve(usable.size());
    // One id for each usable stream, in the same order. fill reads them by index, so the list has
    // to be complete before upsert_channels runs.
    for (const auto& stream : usable)
        result.parsed_channel_ids.push_back(fmt::format("{}_{}", request.source_id, stream.id_text));
    auto base = without_trailing_slashes(request.base_url);
    // Like fill_channel, it resets what the stream lacks, because the record may still hold an
    // earlier row. It refers to usable, streams and result by reference, so none of them may
    // change during the write.
    auto fill = [&](std::size_t index, db_bulk_ops::BulkChannel& row) {
        const auto& [position, id_text] = usable[index];
        const auto& record = streams.value()[position];
        auto text = [](std::optional<std::string>& field, const std::optional<std::string_view>& value) {
            if (value)
                field.emplace().assign(*value);
            else
                field.reset();
        };
        row.stream_id.assign(result.parsed_channel_ids[index]);
        row.source_id.assign(request.source_id);
        // Category 7 of source abc gives the JSON text ["abc_7"]; a stream without a category gets
        // an empty array, not a null field.
        if (record.category_id && !record.category_id->empty())
            row.category_ids = Json::array({ fmt::format("{}_{}", request.source_id, *record.category_id) }).dump();
        else
            row.category_ids = "[]";
        row.name.assign(record.name);
        row.channel_num = channel_number(record.num);
        row.is_favorite.reset();
        row.enabled.reset();
        text(row.stream_type, record.stream_type);
        text(row.stream_icon, record.stream_icon);
        text(row.epg_channel_id, record.epg_channel_id);
        text(row.added, record.added);
        text(row.custom_sid, record.custom_sid);
        row.tv_archive = record.tv_archive;
        text(row.direct_source, record.direct_source);
        row.direct_url = xtream_live_url(base, request.username, request.password, id_text);
        row.xmltv_id.reset();
        row.series_no.reset();
        row.live = 1;
        row.provider_order = static_cast<std::int32_t>(position);
        row.is_adult.reset();
        // The provider's own id, without the source prefix that stream_id carries; the live URL is
        // built from the same text.
        row.xtream_stream_id = id_text;
        row.tv_archive_duration.reset();
        // The catch-up details are known only for M3U entries. Here tv_archive from the record is
        // the one sign of an archive.
        row.catchup_type.reset();
        row.catchup_source.reset();
        row.catchup_days.reset();
    };
    result.channels = KEMRA_TRY(db_bulk_ops::upsert_channels(database, usable.size(), fill));

    logger()->info("[Xtream Sync] Competed successfully: {} categories, {} channels", rows_written(result.categories),
        rows_written(result.channels));
    return result;
}

}
