/*
 * Connects command names to the bulk writers. The handlers follow one path: database_of() fetches
 * the shared database, argument() decodes the JSON input into records, a writer runs, and answer()
 * turns its outcome into JSON or an error text. KEMRA_TRY ends a handler at the first failure, so
 * the writer is called only after the inputs have been decoded. The handlers keep no state of
 * their own between calls.
 */
#include "db_bulk_ops/commands.h"

#include "core/log.h"
#include "db_bulk_ops/decode.h"
#include "db_bulk_ops/logger.h"
#include "db_bulk_ops/writers.h"
#include "dvr/dvr_state.h"

namespace kemra::db_bulk_ops {

namespace {

using shell::CommandContext;

// One argument decoded by a record decoder, its failure in the bridge's
// argument-error form.
template <typename Decode>
auto argument(CommandContext& ctx, std::string_view key, Decode&& decode) -> decltype(decode(std::declval<const Json&>()))
{
    // Arguments that are not a JSON object are treated like an object without the key, so both
    // give the missing-key error. find() is reached only for an object.
    const Json& object = ctx.args().object();
    auto found = object.is_object() ? object.find(key) : object.end();
    if (!object.is_object() || found == object.end())
        return Error::format(fmt::runtime(shell::texts::MISSING_REQUIRED_KEY), ctx.command(), key);
    auto decoded = decode(*found);
    // The decoder's message says only what was wrong with the value, so the key and the command
    // are added around it here.
    if (!decoded)
        return Error::format(fmt::runtime(shell::texts::INVALID_ARGS), key, ctx.command(), decoded.error().message);
    return decoded;
}

// The failure text holds one {} for the cause and is parsed at run time, since it arrives as a
// plain parameter. A writer that returns no value is answered with JSON null.
template <typename T>
Result<Json> answer(Result<T> outcome, const char* failure)
{
    if (!outcome)
        return Error::format(fmt::runtime(failure), outcome.error().message);
    if constexpr (std::is_void_v<T>)
        return Json(nullptr);
    else
        return Json(outcome.release_value());
}

// As answer(), with a failure also logged under the command's name.
template <typename T>
Result<Json> logged_answer(const char* command, Result<T> outcome, const char* failure)
{
    // The log gets the bare cause; answer() then adds the command's prefix for the caller.
    if (!outcome)
        logger()->error("[{}] ERROR: {}", command, outcome.error().message);
    return answer(std::move(outcome), failure);
}

// Returned as a shared_ptr by value, so the handler holds its own share of the database for as
// long as it runs.
Result<std::shared_ptr<dvr::DvrDatabase>> database_of(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    return state->db;
}

Result<Json> bulk_upsert_channels(CommandContext& ctx)
{
    // Fetched before decoding, so missing state is reported ahead of a bad argument.
    auto database = KEMRA_TRY(database_of(ctx));
    auto channels = KEMRA_TRY(argument(ctx, "channels", decode_records<BulkChannel>));
    logger()->debug("[bulk_upsert_channels] Called with {} channels", channels.size());
    return logged_answer("bulk_upsert_channels", upsert_channels(*database, channels), "Bulk upsert channels failed: {}");
}

Result<Json> bulk_upsert_categories(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    auto categories = KEMRA_TRY(argument(ctx, "categories", decode_records<BulkCategory>));
    return answer(upsert_categories(*database, categories), "Bulk upsert categories failed: {}");
}

Result<Json> bulk_replace_programs(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    // The source is passed beside the programs, not taken from their own source_id fields.
    auto source_id = KEMRA_TRY(ctx.args().required<std::string>("sourceId"));
    auto programs = KEMRA_TRY(argument(ctx, "programs", decode_records<BulkProgram>));
    return answer(replace_programs(*database, source_id, programs), "Bulk replace programs failed: {}");
}

Result<Json> bulk_insert(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    // One object describes the whole batch, so the single-record decoder is used; table and column
    // names are checked later, by the writer.
    auto request = KEMRA_TRY(argument(ctx, "request", decode_record<BulkInsertRequest>));
    return answer(bulk_insert_rows(*database, request), "Bulk insert failed: {}");
}

Result<Json> bulk_upsert_movies(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    auto movies = KEMRA_TRY(argument(ctx, "movies", decode_records<BulkMovie>));
    return answer(upsert_movies(*database, movies), "Bulk upsert movies failed: {}");
}

Result<Json> bulk_upsert_series(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    auto series = KEMRA_TRY(argument(ctx, "series", decode_records<BulkSeries>));
    return answer(upsert_series(*database, series), "Bulk upsert series failed: {}");
}

Result<Json> bulk_delete_channels(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    // The ids are a plain list of texts, not records, hence the other decoder.
    auto ids = KEMRA_TRY(argument(ctx, "streamIds", decode_text_list));
    return answer(delete_channels(*database, ids), "Bulk delete channels failed: {}");
}

Result<Json> bulk_delete_categories(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    auto ids = KEMRA_TRY(argument(ctx, "categoryIds", decode_text_list));
    return answer(delete_categories(*database, ids), "Bulk delete categories failed: {}");
}

Result<Json> update_source_meta(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    auto meta = KEMRA_TRY(argument(ctx, "meta", decode_record<SourceMetaUpdate>));
    logger()->debug("[update_source_meta] Called for source_id: {}", meta.source_id);
    return logged_answer("update_source_meta", upsert_source_meta(*database, meta), "Update source meta failed: {}");
}

Result<Json> bulk_upsert_channel_metadata(CommandContext& ctx)
{
    auto database = KEMRA_TRY(database_of(ctx));
    auto items = KEMRA_TRY(argument(ctx, "items", decode_records<BulkChannelMetadata>));
    return answer(upsert_channel_metadata(*database, items), "Bulk upsert channel metadata failed: {}");
}

}

std::vector<shell::CommandBinding> commands()
{
    // The handlers are local to this namespace block and reached through this list, so a new one
    // also needs an entry here.
    return {
        { "bulk_upsert_channels", bulk_upsert_channels },
        { "bulk_upsert_categories", bulk_upsert_categories },
        { "bulk_replace_programs", bulk_replace_programs },
        { "bulk_insert", bulk_insert },
        { "bulk_upsert_movies", bulk_upsert_movies },
        { "bulk_upsert_series", bulk_upsert_series },
        { "bulk_delete_channels", bulk_delete_channels },
        { "bulk_delete_categories", bulk_delete_categories },
        { "update_source_meta", update_source_meta },
        { "bulk_upsert_channel_metadata", bulk_upsert_channel_metadata },
    };
}

}
