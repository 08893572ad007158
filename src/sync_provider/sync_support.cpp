/*
 * Gives the provider syncs one logger, one way to report errors, a checked HTTP client and
 * base-address trimming.
 */
#include "sync_provider/sync_support.h"

#include "core/redact.h"

namespace kemra::sync_provider {

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::sync_provider");
}

Error logged_error(const char* tag, std::string message)
{
    // Redaction comes first, so the log line and the returned Error both carry the redacted text.
    message = redact_text(message);
    logger()->error("{} {}", tag, message);
    return Error { std::move(message) };
}

Result<net::HttpClient> provider_client(const std::string& user_agent)
{
    KEMRA_TRY(net::check_header("User-Agent", user_agent));
    return net::HttpClient::create({ .user_agent = user_agent });
}

std::string without_trailing_slashes(std::string_view base)
{
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    return std::string(base);
}

}
