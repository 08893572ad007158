#include "sync_provider/vod_sync.h"

#include "core/redact.h"
#include "core/rfc3339.h"
#include "db/statement.h"
#include "db_bulk_ops/writers.h"
#include "dvr/database.h"
#include "sync_provider/arriving_list.h"
#include "sync_provider/row_pipe.h"
#include "sync_provider/sync_support.h"
#include "sync_provider/vod_rows.h"
#include "sync_provider/xtream_records.h"

#include <limits>
#include <unordered_map>
#include <vector>

namespace kemra::sync_provider {

namespace {

using Clock = std::chrono::steady_clock;

// Where the movie and the series syncs differ.
struct VodKind {
    const char* category_action;
    const char* content_action;
    const char* id_kind;      // in category row ids and category_ids: "vod", "series"
    const char* type;         // the category row's type
    const char* sync_tag;     // start and success lines
    const char* tag;          // every other line
    const char* noun;         // in error texts
    const char* parse_failed; // the content list's parse log line
    const char* titles;       // the success line's word for the titles
    const char* table;        // where the stored `added` values are
    const char* key;
};

constexpr VodKind MOVIES = { "get_vod_categories", "get_vod_streams", "vod", "movie", "[Xtream VOD Movies]",
    "[Xtream VOD]", "Xtream VOD", "Failed to parse vod streams from slice", "movies", "vodMovies", "stream_id" };
constexpr VodKind SERIES = { "get_series_categories", "get_series", "series", "series", "[Xtream VOD Series]",
    "[Xtream Series]", "Xtream Series", "Failed to parse series streams from slice", "series", "vodSeries", "series_id" };

std::uint64_t elapsed_ms(Clock::time_point started)
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
}

// What the first reading of a title list notes for the write, window by window.
struct TitleNotes {
    std::vector<std::string> ids; // the row ids of the titles that get rows, in list order
    bool any_lacks_added = false;
};

// One list request; `what` names it in the error texts ("categories", "streams").
Result<ProviderAnswer> download(net::HttpClient& client, const std::string& url, const std::string& user_agent,
    const ProviderHttpOptions& options, const VodKind& kind, std::string_view what, const BodyPieces& on_piece = {})
{
    auto outcome = fetch_answer(client, url, user_agent, options, on_piece);
    if (auto* answer = std::get_if<ProviderAnswer>(&outcome))
        return std::move(*answer);
    const auto& failure = std::get<FetchFailure>(outcome);
    // A request that ran out of time got no answer, however much of one had arrived.
    if (failure.kind == FetchFailure::Kind::Connect || failure.timed_out)
        return logged_error(kind.tag, fmt::format("Failed to connect to {} {}: {}", kind.noun, what, failure.cause));
    if (failure.kind == FetchFailure::Kind::Status)
        return logged_error(kind.tag, fmt::format("HTTP error from {} {}: {}", kind.noun, what, failure.cause));
    return logged_error(kind.tag, fmt::format("Failed to read {} {}: {}", kind.noun, what, failure.cause));
}

// The `added` already stored for each of the source's titles, by row id.
Result<std::unordered_map<std::string, std::string>> stored_added(
    const dvr::DvrDatabase& database, const VodKind& kind, const std::string& source_id)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(),
        fmt::format("SELECT {}, added FROM {} WHERE source_id = ?1 AND added IS NOT NULL", kind.key, kind.table)));
    statement.bind(1, source_id);
    std::unordered_map<std::string, std::string> values;
    while (KEMRA_TRY(statement.step()))
        values.emplace(statement.column_text(0), statement.column_text(1));
    return values;
}

Result<std::size_t> each_record(XtreamReader& reader, std::string& body, const XtreamReader::VodStreamVisit& visit,
    std::size_t window_bytes = XtreamReader::LIST_WINDOW_BYTES, std::optional<std::size_t> depth = std::nullopt)
{
    return reader.each_vod_stream(body, visit, window_bytes, depth);
}

Result<std::size_t> each_record(XtreamReader& reader, std::string& body, const XtreamReader::SeriesStreamVisit& visit,
    std::size_t window_bytes = XtreamReader::LIST_WINDOW_BYTES, std::optional<std::size_t> depth = std::nullopt)
{
    return reader.each_series_stream(body, visit, window_bytes, depth);
}

Result<BulkWriteResult> write_rows(const dvr::DvrDatabase& database, const db_bulk_ops::NextMovie& next)
{
    return db_bulk_ops::upsert_movies(database, next);
}

Result<BulkWriteResult> write_rows(const dvr::DvrDatabase& database, const db_bulk_ops::NextSeries& next)
{
    return db_bulk_ops::upsert_series(database, next);
}

template <typename Record, typename Row>
Result<XtreamVodSyncResult> sync_vod(const dvr::DvrDatabase& database, const XtreamSyncRequest& request,
    const ProviderHttpOptions& options, const WallClock& now, const VodKind& kind)
{
    logger()->info("{} Starting native sync for {}", kind.sync_tag, request.source_id);
    auto user_agent = effective_user_agent(request.user_agent);
    auto client = KEMRA_TRY(provider_client(user_agent));
    auto base = without_trailing_slashes(request.base_url);
    auto list_url = [&](const char* action) { return xtream_api_url(base, request.username, request.password, action); };
    XtreamReader reader;

    // Categories: an answer that is no category list fails the call, so that
    // the caller's clean-up cannot take every category (and the user's choices
    // for them) away. An empty list is a list.
    auto categories_answer = KEMRA_TRY(download(client, list_url(kind.category_action), user_agent, options, kind, "categories"));
    auto categories = reader.categories(categories_answer.body);
    if (!categories) {
        auto cause = redact_text(categories.error().message);
        logger()->error("{} Failed to parse categories: {}", kind.tag, cause);
        return Error::format("Failed to parse {} categories: {}", kind.noun, cause);
    }
    std::vector<db_bulk_ops::BulkVodCategory> category_rows;
    category_rows.reserve(categories.value().size());
    for (std::size_t i = 0; i < categories.value().size(); ++i) {
        const auto& category = categories.value()[i];
        category_rows.push_back({ fmt::format("{}_{}_{}", request.source_id, kind.id_kind, category.category_id),
            request.source_id, std::string(category.category_name), kind.type, std::nullopt, static_cast<std::int32_t>(i) });
    }
    // The reader's next list reuses its buffers: the category records are done with.
    categories = std::vector<XtreamCategory> {};

    // The list is read twice and never kept as records, which would cost
    // about as much memory as the answer. The first reading checks all of it
    // before anything is written and notes what the write needs to know
    // first; it runs while the list downloads.
    XtreamVodSyncResult result;
    bool any_lacks_added = false;
    using Visit = std::function<Result<void>(const Record&)>;
    auto note_into = [&](TitleNotes& notes) {
        return Visit([&](const Record& record) -> Result<void> {
            notes.any_lacks_added = notes.any_lacks_added || lacks_added(record);
            if (auto id_text = title_id_text(record))
                notes.ids.push_back(fmt::format("{}_{}", request.source_id, *id_text));
            return {};
        });
    };
    auto take_notes = [&](TitleNotes& notes) {
        any_lacks_added = any_lacks_added || notes.any_lacks_added;
        for (auto& id : notes.ids)
            result.parsed_content_ids.push_back(std::move(id));
    };
    auto download_started = Clock::now();
    ArrivingList<TitleNotes> arriving([&](XtreamReader& window_reader, std::string& list, std::size_t depth, TitleNotes& notes) {
        return each_record(window_reader, list, note_into(notes), std::numeric_limits<std::size_t>::max(), depth);
    });
    auto content_answer = KEMRA_TRY(download(client, list_url(kind.content_action), user_agent, options, kind, "streams",
        [&](std::string_view piece) { arriving.add(piece); }));
    logger()->info("{} Downloaded {} bytes in {}ms", kind.tag, content_answer.body.size(), elapsed_ms(download_started));

    auto decode_started = Clock::now();
    std::size_t listed = 0;
    if (auto read = arriving.finish()) {
        listed = read->records;
        result.parsed_content_ids.reserve(listed);
        for (auto& notes : read->notes)
            take_notes(notes);
    } else {
        // Not plainly one list, or broken somewhere: reading it whole says what and where.
        TitleNotes notes;
        auto whole = each_record(reader, content_answer.body, note_into(notes));
        if (!whole) {
            auto message = redact_text(whole.error().message);
            logger()->error("{} {}: {}", kind.tag, kind.parse_failed, message);
            return Error { std::move(message) };
        }
        listed = whole.value();
        take_notes(notes);
    }
    logger()->info("{} JSON decoding parsed {} streams in {}ms", kind.tag, listed, elapsed_ms(decode_started));

    // A title that brings no `added` keeps the one stored for it; only a new one is stamped now.
    std::unordered_map<std::string, std::string> stored;
    if (any_lacks_added)
        stored = KEMRA_TRY(stored_added(database, kind, request.source_id));
    auto now_text = rfc3339_utc(now ? now() : std::chrono::system_clock::now());
    VodRowContext context { request.source_id, base, request.username, request.password, &stored, now_text };

    result.parsed_category_ids.reserve(category_rows.size());
    for (const auto& row : category_rows)
        result.parsed_category_ids.push_back(row.category_id);
    result.categories = KEMRA_TRY(db_bulk_ops::upsert_vod_categories(database, category_rows));

    // The second reading makes the rows, in list order, on a worker while the
    // writer writes the ones made before.
    RowPipe<Row> rows([&](RowPipe<Row>& pipe) -> Result<void> {
        Visit make = [&](const Record& record) -> Result<void> {
            auto id_text = title_id_text(record);
            if (!id_text)
                return {};
            Row* row = pipe.slot();
            if (!row)
                return Error { "the writer stopped" };
            fill_row(record, *id_text, context, *row);
            return {};
        };
        auto made = each_record(reader, content_answer.body, make);
        if (!made)
            return Error { redact_text(made.error().message) };
        return {};
    });
    using Next = std::function<Result<const Row*>()>;
    result.content = KEMRA_TRY(write_rows(database, Next([&] { return rows.next(); })));

    logger()->info("{} Sync successful: {} categories, {} {}", kind.sync_tag, rows_written(result.categories),
        rows_written(result.content), kind.titles);
    return result;
}

}

Result<XtreamVodSyncResult> sync_xtream_vod_movies(
    const dvr::DvrDatabase& database, const XtreamSyncRequest& request, const ProviderHttpOptions& options, const WallClock& now)
{
    return sync_vod<XtreamVodStream, db_bulk_ops::BulkMovie>(database, request, options, now, MOVIES);
}

Result<XtreamVodSyncResult> sync_xtream_vod_series(
    const dvr::DvrDatabase& database, const XtreamSyncRequest& request, const ProviderHttpOptions& options, const WallClock& now)
{
    return sync_vod<XtreamSeriesStream, db_bulk_ops::BulkSeries>(database, request, options, now, SERIES);
}

}
