/*
 * Turns a downloaded XMLTV guide into a SQLite cache file and, in the same pass, collects the
 * programmes that match the requested sources. The start of the input is examined before the cache
 * is opened, so an unusable response never touches it. Tables are then rebuilt inside one
 * transaction, which is committed only after the download, the document and the row counts have
 * been checked. An earlier return drops the connection and leaves the previous guide in place.
 */
#include "epg_streaming/cache_file.h"

#include "core/log.h"
#include "db/connection.h"
#include "epg_streaming/guide_input.h"
#include "epg_streaming/logger.h"
#include "epg_streaming/multi_spool.h"

#include <fmt/format.h>

namespace kemra::epg_streaming {

namespace {

constexpr int CACHE_BUSY_TIMEOUT_MS = 5'000;
constexpr const char* CREATE_CHANNELS = "CREATE TABLE epg_channels (id TEXT PRIMARY KEY, display_name TEXT, icon_url TEXT)";
constexpr const char* CREATE_PROGRAMS = "CREATE TABLE programs (id TEXT PRIMARY KEY, stream_id TEXT, title TEXT, "
                                        "subtitle TEXT, description TEXT, start TEXT, end TEXT)";
// The later of two entries with the same id wins.
constexpr const char* INSERT_CACHE_CHANNEL = "INSERT OR REPLACE INTO epg_channels (id, display_name, icon_url) VALUES (?1, ?2, ?3)";
constexpr const char* INSERT_CACHE_PROGRAM = "INSERT OR REPLACE INTO programs (id, stream_id, title, subtitle, description, "
                                             "start, end) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// A plain file name, never a URI; the page's readers open the same file, and
// in WAL mode they keep reading the previous guide while this one is written.
Result<db::Connection> open_cache(const std::filesystem::path& path)
{
    // NOMUTEX leaves out SQLite's own locking of the connection, so only one thread may use it at
    // a time.
    auto connection = KEMRA_TRY(
        db::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX));
    sqlite3_busy_timeout(connection.handle(), CACHE_BUSY_TIMEOUT_MS);
    KEMRA_TRY(db::exec(connection.handle(), "PRAGMA journal_mode = WAL"));
    return connection;
}

}

// Accepts 1 to 64 ASCII letters, digits, underscores and hyphens: "news_24-hd" passes, "news.24"
// does not. The ranges are spelled out, so the locale has no influence.
bool is_valid_epg_link_id(std::string_view link_id)
{
    if (link_id.empty() || link_id.size() > 64)
        return false;
    for (char c : link_id) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

void insert_cached_program(db::Statement& insert, const ProgramView& program)
{
    std::string id;
    id.reserve(program.stream_id.size() + 1 + program.start.size());
    // The key joins stream and start: stream "ch1" with start "S" gives "ch1_S". Two programmes of
    // one channel with the same start therefore share a row, and the later one replaces the
    // earlier.
    id.append(program.stream_id).append("_").append(program.start);
    insert.bind(1, id);
    insert.bind(2, program.stream_id);
    insert.bind(3, program.title);
    insert.bind(4, program.subtitle);
    insert.bind(5, program.description);
    insert.bind(6, program.start);
    insert.bind(7, program.end);
    auto done = insert.run();
    // A failed row is logged and skipped so that one bad programme does not end the import;
    // uniqueness conflicts are not even logged.
    if (!done && done.error().message.find("UNIQUE constraint failed") == std::string::npos)
        logger()->warn("Failed to insert EPG program in cache: {}", done.error().message);
}

Result<CacheParseOutcome> cache_epg_to_file(GuideDownload& download, CacheFileRequest request)
{
    SampledGuide input(download.reader());
    if (input.probe_error())
        return *input.probe_error();
    if (input.gzip())
        logger()->info("[EPG Cache] Decompressing response (URL gzipped: {}, Content-Encoding: {})", request.url_gzipped,
            request.content_encoding);
    if (input.sample_error())
        return *input.sample_error();
    if (!input.has_xmltv_markup())
        return Error::format("EPG response from {} contained no XMLTV data; {}", request.shown_url, PRESERVING_CACHE);

    auto connection = KEMRA_TRY(open_cache(request.cache_path));
    sqlite3* handle = connection.handle();
    // Dropping the connection with the transaction open rolls it back.
    KEMRA_TRY(db::exec(handle, "BEGIN DEFERRED"));
    // Dropping and recreating happen inside the transaction, so readers see the old tables until
    // the commit.
    KEMRA_TRY(db::exec(handle, "DROP TABLE IF EXISTS epg_channels"));
    KEMRA_TRY(db::exec(handle, "DROP TABLE IF EXISTS programs"));
    KEMRA_TRY(db::exec(handle, CREATE_CHANNELS));
    KEMRA_TRY(db::exec(handle, CREATE_PROGRAMS));

    CacheParseOutcome outcome;
    MultiParseResult parsed;
    {
        // The enclosing block finalizes both statements and ends the spool before the commit and
        // the VACUUM, which SQLite refuses while other statements are active.
        auto channel_insert = KEMRA_TRY(db::Statement::prepare(handle, INSERT_CACHE_CHANNEL));
        auto program_insert = KEMRA_TRY(db::Statement::prepare(handle, INSERT_CACHE_PROGRAM));

        MultiSourceSpool spool(request.spool_folder);
        // Writes each programme as the parser reports it, so the guide need not be held in memory
        // for the cache.
        ProgrammeObserver observer = [&](const ProgramView& program) {
            ++outcome.cached_programs; // before the row, so a failed row still counts
            insert_cached_program(program_insert, program);
        };
        parsed = parse_xmltv_multi(input, std::move(request.sources), spool.sink(), {}, observer, spool.match_observer());
        // Channels are available only as part of the parse result, hence written after the
        // programmes; a failed row is logged and still counted.
        for (const auto& channel : parsed.channels) {
            channel_insert.bind(1, channel.id);
            channel_insert.bind(2, channel.display_name);
            channel_insert.bind(3, channel.icon_url);
            auto done = channel_insert.run();
            if (!done)
                logger()->warn("Failed to insert EPG channel in cache: {}", done.error().message);
        }
        outcome.cached_channels = parsed.channels.size();
        if (spool.error())
            return *spool.error();
        // Moved out here because the spool ends with this block.
        outcome.matched_programs_by_source = std::move(spool.spools());
        outcome.channel_pins = std::move(spool.matched_channels());
    }

    // A parse that stopped early leaves the body unread: end the transfer, then
    // read the final state of the download.
    download.stop_reading();
    download.wait_finished();
    if (auto failure = download_failure(download.cells(), request.content_length, request.shown_url, PRESERVING_CACHE))
        return std::move(*failure);
    // Checked after the download, because a broken transfer can also cut the XML short and its own
    // message names the cause.
    if (auto failure = document_failure(parsed.complete, parsed.xml_error, request.shown_url, PRESERVING_CACHE))
        return std::move(*failure);
    // Either kind of entry is enough; only a guide without both is refused.
    if (outcome.cached_programs == 0 && outcome.cached_channels == 0)
        return Error::format(
            "EPG response from {} contained no channels or programmes; {}", request.shown_url, PRESERVING_CACHE);

    // From here on readers can see the new guide. VACUUM has to follow, as it cannot run inside a
    // transaction.
    KEMRA_TRY(db::exec(handle, "COMMIT"));
    // The new guide is in place; compacting the file is only housekeeping.
    if (auto vacuumed = db::exec(handle, "VACUUM"); !vacuumed)
        logger()->warn("[EPG Cache] Could not compact the cache file: {}", vacuumed.error().message);

    outcome.total_programs = parsed.total_programs;
    outcome.source_stats = std::move(parsed.sources);
    logger()->info("[EPG Cache] Cached {} channels and {} programs from {}", outcome.cached_channels,
        outcome.cached_programs, request.shown_url);
    return outcome;
}

}
