#include "sync_provider/text_service.h"

#include "core/base64.h"
#include "shell/dispatcher.h"
#include "sync_provider/text_decode.h"

#include <cstdlib>

namespace kemra::sync_provider {

namespace {

Result<Json> decode(shell::CommandContext& ctx)
{
    auto encoded = KEMRA_TRY(ctx.args().required<std::string>("bodyBase64"));
    auto content_type = KEMRA_TRY(ctx.args().optional<std::string>("contentType"));
    auto body = base64_decode(encoded);
    if (!body)
        return Error::format("invalid args `bodyBase64` for command `{}`: {}", ctx.command(), body.error().message);
    std::string().swap(encoded); // a playlist's base64 copy is large and no longer needed
    auto decoded = decode_body(body.release_value(),
        content_type ? std::optional<std::string_view>(*content_type) : std::nullopt);
    return Json {
        { "text", decoded.text },
        { "detectedEncoding", decoded.detected_encoding ? Json(*decoded.detected_encoding) : Json(nullptr) },
    };
}

}

void register_text_service(shell::Dispatcher& dispatcher)
{
    // A large playlist takes a while to decode: off the main thread.
    if (!dispatcher.add("plugin:text|decode", shell::RunMode::Task, decode))
        std::abort();
}

}
