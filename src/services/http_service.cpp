/*
 * Turns the page's arguments into an HTTP request and hands it to the shared `HttpState`, which
 * runs it on a thread of its own. The fetch command checks its arguments step by step, and the
 * first one that fails is answered at once, before a transfer exists. Once started, the transfer
 * owns the responder and the optional channel. The cancel command shares nothing with a running
 * fetch but the state and the request id, so both calls must carry the same id.
 */
#include "core/base64.h"
#include "core/nul_byte.h"
#include "services/http_state.h"
#include "services/service_ops.h"
#include "services/service_set.h"
#include "shell/app_handle.h"
#include "shell/main_thread.h"

namespace kemra::services {

namespace {

// A browser's fetch follows up to 20 redirects.
constexpr long PAGE_MAX_REDIRECTS = 20;
constexpr std::size_t MAX_REQUEST_ID_LENGTH = 128;
// The most body bytes a page request may ask for; one that names no limit
// gets the client's default (64 MiB).
constexpr std::uint64_t PAGE_MAX_BODY_BYTES_CEILING = std::uint64_t(1) << 30;

// Accepts two shapes: an object such as {"Accept": "text/html"}, or a list of pairs such as
// [["Accept", "text/html"], ["Accept", "text/plain"]]. The list form can repeat a name and keeps
// the page's order. A missing argument gives an empty list, and the first bad entry fails the
// whole call, so a request never goes out with part of its headers.
Result<net::HeaderList> header_args(const std::optional<Json>& value)
{
    net::HeaderList headers;
    if (!value)
        return headers;
    auto text_of = [](const Json& item) -> Result<std::string> {
        if (!item.is_string())
            return Error { "invalid args `headers` for command `plugin:http|fetch`: header values must be texts" };
        return item.get<std::string>();
    };
    // Both shapes end here, so the NUL check on name and value holds whichever one the page used.
    auto add = [&headers](std::string name, std::string item) -> Result<void> {
        KEMRA_TRY(refuse_nul_byte(name, "header name"));
        KEMRA_TRY(refuse_nul_byte(item, "header value"));
        headers.emplace_back(std::move(name), std::move(item));
        return {};
    };
    if (value->is_object()) {
        for (const auto& [name, item] : value->items()) {
            auto text = KEMRA_TRY(text_of(item));
            KEMRA_TRY(add(name, std::move(text)));
        }
        return headers;
    }
    if (!value->is_array())
        return Error { "invalid args `headers` for command `plugin:http|fetch`: expected a list of [name, value]" };
    for (const auto& pair : *value) {
        // The size is checked before `pair[0]` and `pair[1]` are read; [] or ["Accept"] ends in
        // the error instead of an access past the end.
        if (!pair.is_array() || pair.size() != 2)
            return Error { "invalid args `headers` for command `plugin:http|fetch`: expected a list of [name, value]" };
        auto name = KEMRA_TRY(text_of(pair[0]));
        auto text = KEMRA_TRY(text_of(pair[1]));
        KEMRA_TRY(add(std::move(name), std::move(text)));
    }
    return headers;
}

// A missing argument becomes 0 ms, so the request cannot tell it from a 0 the page gave itself.
// Reading 32 bits caps the value at 4294967295 ms, about 49 days.
Result<std::chrono::milliseconds> milliseconds_arg(shell::CommandContext& ctx, std::string_view key)
{
    auto value = KEMRA_TRY(ctx.args().optional<std::uint32_t>(key));
    return std::chrono::milliseconds(value.value_or(0));
}

Result<std::size_t> max_body_bytes_arg(shell::CommandContext& ctx)
{
    auto value = KEMRA_TRY(ctx.args().optional<std::uint64_t>("maxBodyBytes"));
    if (!value)
        return net::DEFAULT_MAX_BODY_BYTES;
    // The ceiling itself is allowed: 1 and 1073741824 pass, 0 and 1073741825 are refused.
    // Out-of-range values are an error rather than being clamped, so the page learns that its
    // limit does not apply.
    if (*value == 0 || *value > PAGE_MAX_BODY_BYTES_CEILING)
        return Error::format("invalid args `maxBodyBytes` for command `{}`: expected a whole number from 1 to {}",
            ctx.command(), PAGE_MAX_BODY_BYTES_CEILING);
    // After the range check the value is at most 2^30, which also fits a 32-bit `size_t`.
    return static_cast<std::size_t>(*value);
}

// Builds the request without touching the network; the first argument that fails ends it with that
// error. The stop token and the streaming callbacks are not set here, since they belong to the
// transfer's thread and `HttpState` fills them in.
Result<net::HttpRequest> request_args(shell::CommandContext& ctx)
{
    net::HttpRequest request;
    request.url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    KEMRA_TRY(refuse_nul_byte(request.url, "url"));
    request.method = KEMRA_TRY(ctx.args().optional<std::string>("method")).value_or("GET");
    request.headers = KEMRA_TRY(header_args(KEMRA_TRY(ctx.args().optional<Json>("headers"))));
    auto body = KEMRA_TRY(ctx.args().optional<std::string>("body"));
    auto body_base64 = KEMRA_TRY(ctx.args().optional<std::string>("bodyBase64"));
    // `bodyBase64` wins when both bodies are given, and text that does not decode is an error even
    // if `body` is there too. With neither, the request keeps its default body.
    if (body_base64) {
        auto decoded = base64_decode(*body_base64);
        if (!decoded)
            return Error::format("invalid args `bodyBase64` for command `{}`: {}", ctx.command(),
                decoded.error().message);
        request.body = decoded.release_value();
    } else if (body) {
        request.body = std::move(*body);
    }
    request.connect_timeout = KEMRA_TRY(milliseconds_arg(ctx, "connectTimeout"));
    request.total_timeout = KEMRA_TRY(milliseconds_arg(ctx, "timeout"));
    auto redirects = KEMRA_TRY(ctx.args().optional<std::uint32_t>("maxRedirections"));
    // The test is for presence, not for the value: an explicit 0 stays 0, and only a missing
    // argument becomes 20.
    request.redirects.max_redirects = redirects ? static_cast<long>(*redirects) : PAGE_MAX_REDIRECTS;
    request.max_body_bytes = KEMRA_TRY(max_body_bytes_arg(ctx));
    request.public_only = KEMRA_TRY(ctx.args().optional<bool>("publicOnly")).value_or(false);
    return request;
}

}

void register_http_service(shell::Dispatcher& dispatcher, std::shared_ptr<HttpState> state)
{
    // Each early return answers through `respond` first, because a deferred call that returned
    // without an answer would leave the page waiting.
    add_deferred_op(dispatcher, "plugin:http|fetch", [state](shell::CommandContext& ctx, shell::Responder respond) {
        auto rid = ctx.args().required<std::string>("rid");
        if (!rid)
            return respond(rid.release_error());
        if (rid.value().empty() || rid.value().size() > MAX_REQUEST_ID_LENGTH)
            return respond(Error { "invalid args `rid` for command `plugin:http|fetch`: expected 1 to 128 characters" });
        auto request = request_args(ctx);
        if (!request)
            return respond(request.release_error());
        // The exceptions matter just for requests limited to public addresses, so others go
        // without them.
        if (request.value().public_only)
            request.value().public_exceptions = state->public_exceptions();
        auto channel_arg = ctx.args().optional<std::string>("channel");
        if (!channel_arg)
            return respond(channel_arg.release_error());
        std::optional<shell::PageChannel> channel;
        if (channel_arg.value()) {
            auto made = shell::PageChannel::from_argument(*channel_arg.value(), ctx.page(), ctx.app().main_thread());
            if (!made)
                return respond(made.release_error());
            channel.emplace(made.release_value());
        }
        // From here the transfer's thread answers. `rid`, the request and the responder are moved
        // away, so nothing after this line may use them.
        state->start(ctx.command(), rid.release_value(), request.release_value(), std::move(channel), std::move(respond));
    });
    add_deferred_op(dispatcher, "plugin:http|fetch_cancel", [state](shell::CommandContext& ctx, shell::Responder respond) {
        auto rid = ctx.args().required<std::string>("rid");
        if (!rid)
            return respond(rid.release_error());
        // An id that is unknown or already finished is no error: the page gets null either way.
        // This answer says that the stop was asked for, not that the transfer has ended.
        state->cancel(rid.value());
        respond(Json {});
    });
}

}
