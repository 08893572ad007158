/*
 * Exposes the guide imports, the bulk-load index handling and the timing summary as named
 * application commands. The import handlers share one path: arguments are read into a request,
 * import_context adds the database, progress emitter and folders, the import runs, and its result
 * becomes JSON or an error with the command's own prefix. Starting a bulk load waits until the
 * index drop has ended, while finishing one returns as soon as the rebuild thread runs. Commands
 * with nothing to report return an empty Json value.
 */
#include "epg_streaming/commands.h"

#include "core/log.h"
#include "dvr/dvr_state.h"
#include "epg_streaming/bulk_load.h"
#include "epg_streaming/cache_import.h"
#include "epg_streaming/epg_database.h"
#include "epg_streaming/file_import.h"
#include "epg_streaming/multi_import.h"
#include "epg_streaming/stream_import.h"
#include "epg_streaming/timing_log.h"
#include "shell/app_handle.h"

#include <pthread.h>

#include <future>
#include <system_error>
#include <thread>

namespace kemra::epg_streaming {

namespace {

using shell::CommandContext;

// Each of these templates takes exactly one argument, the cause. import_context formats them
// through fmt::runtime, so there a wrong placeholder would show only when the error occurs.
constexpr const char* STREAM_PARSE_FAILED = "Stream parse EPG failed: {}";
constexpr const char* MULTI_PARSE_FAILED = "Stream parse EPG multi failed: {}";
constexpr const char* FILE_PARSE_FAILED = "Parse EPG file failed: {}";
constexpr const char* CACHE_FAILED = "Cache entire EPG failed: {}";
// 30 seconds, applied to the cache import alone; the other commands keep the default of
// ImportContext.
constexpr std::chrono::milliseconds CACHE_CONNECT_TIMEOUT { 30'000 };
constexpr const char* BULK_START_FAILED = "EPG bulk load start failed: {}";
constexpr const char* BULK_START_TASK_FAILED = "EPG bulk load start task failed: {}";
constexpr const char* BULK_FINISH_SPAWN_FAILED = "EPG bulk load finish spawn failed: {}";
constexpr const char* TIMING_RUN_END_FAILED = "EPG timing run end failed: {}";
constexpr const char* REBUILD_THREAD_NAME = "epg-index-rebuild";

// What every import takes from the managed state and the application.
Result<ImportContext> import_context(CommandContext& ctx, const char* failure)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    if (!state->db)
        return Error::format(fmt::runtime(failure), GET_CONNECTION_FAILED);
    ImportContext context;
    context.database = state->db;
    context.emit = app_progress_emitter(ctx.app());
    context.spool_folder = ctx.app().paths().cache / "epg-spool";
    // A borrowed pointer: the application must outlive the import. Setting it is also what makes
    // cache_entire_epg_db append its timing records.
    context.app = &ctx.app();
    return context;
}

// No results give an empty array and not null, as when a cache import finds no source that needs
// the feed.
Json to_json(const std::vector<EpgImportResult>& results)
{
    Json list = Json::array();
    for (const auto& result : results)
        list.push_back(to_json(result));
    return list;
}

// A missing or mistyped argument returns at its own line, before the managed state is touched, and
// without the prefix that import errors get.
Result<Json> stream_parse_epg_command(CommandContext& ctx)
{
    const auto& args = ctx.args();
    StreamParseRequest request;
    request.source_id = KEMRA_TRY(args.required<std::string>("sourceId"));
    request.source_name = KEMRA_TRY(args.required<std::string>("sourceName"));
    request.epg_url = KEMRA_TRY(args.required<std::string>("epgUrl"));
    request.channel_mappings = KEMRA_TRY(args.required<std::vector<ChannelMapping>>("channelMappings"));
    request.advanced_epg_matching = KEMRA_TRY(args.required<bool>("advancedEpgMatching"));
    // Without an argument the programme times are not shifted.
    request.timeshift_hours = KEMRA_TRY(args.optional<double>("timeshiftHours")).value_or(0);
    request.clear_existing = KEMRA_TRY(args.required<bool>("clearExisting"));
    request.user_agent = KEMRA_TRY(args.optional<std::string>("userAgent"));

    auto context = KEMRA_TRY(import_context(ctx, STREAM_PARSE_FAILED));
    auto result = stream_parse_epg(context, std::move(request));
    if (!result)
        return Error::format(STREAM_PARSE_FAILED, result.error().message);
    return to_json(result.value());
}

Result<Json> stream_parse_epg_multi_command(CommandContext& ctx)
{
    const auto& args = ctx.args();
    MultiParseRequest request;
    request.epg_url = KEMRA_TRY(args.required<std::string>("epgUrl"));
    request.sources = KEMRA_TRY(args.required<std::vector<EpgSourceRef>>("sources"));
    request.user_agent = KEMRA_TRY(args.optional<std::string>("userAgent"));
    // feedRef stays optional in the request, so "no feed named" remains distinct from any name,
    // whereas missing unservableFeeds simply mean an empty list.
    request.feed_ref = KEMRA_TRY(args.optional<std::string>("feedRef"));
    request.unservable_feeds
        = KEMRA_TRY(args.optional<std::vector<std::string>>("unservableFeeds")).value_or(std::vector<std::string> {});
    auto context = KEMRA_TRY(import_context(ctx, MULTI_PARSE_FAILED));
    auto results = stream_parse_epg_multi(context, std::move(request));
    if (!results)
        return Error::format(MULTI_PARSE_FAILED, results.error().message);
    return to_json(results.value());
}

// Works like the stream command, but the guide comes from a local path, so there is neither an
// address nor a user agent to read.
Result<Json> parse_epg_file_command(CommandContext& ctx)
{
    const auto& args = ctx.args();
    FileParseRequest request;
    request.source_id = KEMRA_TRY(args.required<std::string>("sourceId"));
    request.file_path = KEMRA_TRY(args.required<std::string>("filePath"));
    request.channel_mappings = KEMRA_TRY(args.required<std::vector<ChannelMapping>>("channelMappings"));
    request.advanced_epg_matching = KEMRA_TRY(args.required<bool>("advancedEpgMatching"));
    request.timeshift_hours = KEMRA_TRY(args.optional<double>("timeshiftHours")).value_or(0);
    request.clear_existing = KEMRA_TRY(args.required<bool>("clearExisting"));
    auto context = KEMRA_TRY(import_context(ctx, FILE_PARSE_FAILED));
    auto result = parse_epg_file(context, std::move(request));
    if (!result)
        return Error::format(FILE_PARSE_FAILED, result.error().message);
    return to_json(result.value());
}

Result<Json> cache_entire_epg_db_command(CommandContext& ctx)
{
    const auto& args = ctx.args();
    CacheImportRequest request;
    request.epg_url = KEMRA_TRY(args.required<std::string>("epgUrl"));
    request.epg_link_id = KEMRA_TRY(args.required<std::string>("epgLinkId"));
    request.user_agent = KEMRA_TRY(args.optional<std::string>("userAgent"));
    request.sources = KEMRA_TRY(args.required<std::vector<EpgSourceRef>>("sources"));
    request.unservable_feeds
        = KEMRA_TRY(args.optional<std::vector<std::string>>("unservableFeeds")).value_or(std::vector<std::string> {});
    auto context = KEMRA_TRY(import_context(ctx, CACHE_FAILED));
    // Has to follow import_context, which builds the context with the default timeout, and precede
    // the import that uses it.
    context.connect_timeout = CACHE_CONNECT_TIMEOUT;
    // The cache file goes to the application's data folder, unlike the spool files, which
    // import_context places under the cache folder.
    auto results = cache_entire_epg_db(context, ctx.app().paths().data, std::move(request));
    if (!results)
        return Error::format(CACHE_FAILED, results.error().message);
    return to_json(results.value());
}

// Replies only after the index drop has finished or failed, so a caller that waits for the reply
// can start loading on a known state.
Result<Json> bulk_load_start_command(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    // The drop waits on the database; it runs on a thread of its own, not on the runtime's.
    Result<void> dropped = Error { GET_CONNECTION_FAILED };
    // An exception that leaves a thread's function terminates the process, so the worker catches
    // it and carries its text out through this variable.
    std::optional<std::string> worker_failure;
    try {
        std::thread worker([&, database = state->db] {
            try {
                // Without a database the worker does nothing, and dropped keeps the connection
                // error it was given at the start.
                if (database)
                    dropped = drop_programs_secondary_indexes(*database);
            } catch (const std::exception& error) {
                worker_failure = error.what();
            }
        });
        // The worker writes to this function's locals by reference, so it must be joined before
        // they are read or go out of scope.
        worker.join();
    } catch (const std::system_error& error) {
        worker_failure = error.what();
    }
    // Tested before dropped, which still holds its initial connection error if the worker threw or
    // never started and would then report the wrong cause.
    if (worker_failure)
        return Error::format(BULK_START_TASK_FAILED, *worker_failure);
    if (!dropped)
        return Error::format(BULK_START_FAILED, dropped.error().message);
    return Json {};
}

// The reply says only that the rebuild thread was started; how the rebuild ends is not reported to
// the caller.
Result<Json> bulk_load_finish_command(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    try {
        // The state is captured by value because the thread goes on after this function and its
        // locals are gone.
        std::thread rebuild([state] {
            pthread_setname_np(pthread_self(), REBUILD_THREAD_NAME);
            // Checked inside the thread, so a missing database is logged while the command itself
            // still succeeds.
            if (!state->db) {
                log::logger("kemra::epg_streaming")
                    ->error("[EPG] Background programs index rebuild failed (recreated on next app start): {}",
                        GET_CONNECTION_FAILED);
                return;
            }
            epg_index_rebuild_thread(state->db);
        });
        // Needed before the thread object goes out of scope, because destroying a joinable
        // std::thread terminates the process.
        rebuild.detach();
    } catch (const std::system_error& error) {
        return Error::format(BULK_FINISH_SPAWN_FAILED, error.what());
    }
    return Json {};
}

// The three figures are passed on as optionals, so one that was not given stays distinct from a
// reported zero.
Result<Json> timing_run_end_command(CommandContext& ctx)
{
    const auto& args = ctx.args();
    auto alignment = KEMRA_TRY(args.optional<std::uint64_t>("alignmentMaxMs"));
    auto ok = KEMRA_TRY(args.optional<std::uint64_t>("sourcesOk"));
    auto failed = KEMRA_TRY(args.optional<std::uint64_t>("sourcesFailed"));
    auto written = append_epg_run_summary(ctx.app(), alignment, ok, failed);
    if (!written)
        return Error::format(TIMING_RUN_END_FAILED, written.error().message);
    return Json {};
}

}

// Callers invoke the commands by these strings, some of which differ from the handler names; a
// handler can be renamed freely, but a changed string breaks its callers.
std::vector<shell::CommandBinding> commands()
{
    return {
        { "stream_parse_epg", stream_parse_epg_command },
        { "stream_parse_epg_multi", stream_parse_epg_multi_command },
        { "parse_epg_file", parse_epg_file_command },
        { "cache_entire_epg_db", cache_entire_epg_db_command },
        { "epg_bulk_load_start", bulk_load_start_command },
        { "epg_bulk_load_finish", bulk_load_finish_command },
        { "epg_timing_run_end", timing_run_end_command },
    };
}

}
