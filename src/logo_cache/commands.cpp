/*
 * Makes the logo cache callable through the command dispatcher. Each handler reads its arguments,
 * fetches the shared LogoCacheState, calls one cache function and passes the outcome through
 * `prefixed`. A missing argument or state returns early through KEMRA_TRY, so such an error does
 * not carry the handler's phrase.
 */
#include "logo_cache/commands.h"

#include "logo_cache/get_cached_logo.h"
#include "logo_cache/maintenance.h"

#include <chrono>

namespace kemra::logo_cache {

namespace {

using shell::CommandContext;

// `prefixed` fills the {} in these phrases with the message of the inner error.
constexpr const char* CACHE_FAILED = "Failed to cache logo: {}";
constexpr const char* STATS_FAILED = "Failed to get logo cache stats: {}";
constexpr const char* CLEAR_FAILED = "Failed to clear logo cache: {}";
constexpr const char* PRUNE_FAILED = "Failed to prune logo cache: {}";

// Whole Unix seconds; a clock before 1970 counts as 0.
std::int64_t now_seconds()
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

template <typename T>
Result<Json> prefixed(const char* phrase, Result<T> result)
{
    // fmt::runtime is needed because the phrase is a parameter and cannot be checked at compile
    // time.
    if (!result)
        return Error::format(fmt::runtime(phrase), result.error().message);
    // A function without a value answers JSON null. The branch must be `if constexpr`, since a
    // void result has no value to build JSON from.
    if constexpr (std::is_void_v<T>)
        return Json(nullptr);
    else
        return Json(result.release_value());
}

// Despite the command's name, the answer is the data: URL from get_cached_logo, not a path on
// disk.
Result<Json> get_cached_logo_path(CommandContext& ctx)
{
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    auto state = KEMRA_TRY(ctx.state<LogoCacheState>("state"));
    return prefixed(CACHE_FAILED, get_cached_logo(*state, url, now_seconds()));
}

Result<Json> get_logo_cache_stats(CommandContext& ctx)
{
    auto enabled = KEMRA_TRY(ctx.args().required<bool>("enabled"));
    auto max_bytes = KEMRA_TRY(ctx.args().required<std::uint64_t>("maxBytes"));
    auto ttl_days = KEMRA_TRY(ctx.args().required<std::uint32_t>("ttlDays"));
    auto state = KEMRA_TRY(ctx.state<LogoCacheState>("state"));
    return prefixed(STATS_FAILED, logo_cache_stats(*state, enabled, max_bytes, ttl_days));
}

Result<Json> clear_logo_cache_command(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<LogoCacheState>("state"));
    return prefixed(CLEAR_FAILED, clear_logo_cache(*state));
}

// The limits come from the caller with each call, and the clock is read here and passed on.
Result<Json> prune_logo_cache_command(CommandContext& ctx)
{
    auto max_bytes = KEMRA_TRY(ctx.args().required<std::uint64_t>("maxBytes"));
    auto ttl_days = KEMRA_TRY(ctx.args().required<std::uint32_t>("ttlDays"));
    auto state = KEMRA_TRY(ctx.state<LogoCacheState>("state"));
    return prefixed(PRUNE_FAILED, prune_logo_cache(*state, max_bytes, ttl_days, now_seconds()));
}

}

std::vector<shell::CommandBinding> commands()
{
    // The texts are the names callers use, so changing one breaks its callers. Two handlers end in
    // _command because the cache functions they call already have the plain names.
    return {
        { "get_cached_logo_path", get_cached_logo_path },
        { "get_logo_cache_stats", get_logo_cache_stats },
        { "clear_logo_cache", clear_logo_cache_command },
        { "prune_logo_cache", prune_logo_cache_command },
    };
}

}
