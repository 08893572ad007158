#pragma once

#include <string>
#include <string_view>

namespace kemra {

// What stands in for a removed credential.
inline constexpr std::string_view REDACTED = "***";

// A URL with its credentials replaced: the user info before the host, the
// values of the `password`, `username`, `token`, `play_token`, `mac`,
// `api_key`, `client_secret` and `refresh_token` query keys (any case), the
// values of the `Api-Key`, `X-API-Key`, `trakt-api-key`, `Authorization`,
// `client_secret`, `refresh_token` and `password` headers and JSON fields, the user and password segments of Xtream stream paths
// (/live/, /movie/, /series/, /timeshift/) and of the short stream form
// host[:port]/<user>/<pass>/<numeric id>[.ext]. Everything else is kept as it
// was.
std::string redact_url(std::string_view url);

// Only the scheme and host of a URL ("http://provider.example"): for log
// lines about stream URLs, whose paths and queries carry the source's
// credentials. Text without "://" is given back unchanged.
std::string url_scheme_and_host(std::string_view url);

// The same for free text that may hold URLs or form bodies anywhere: error
// messages, log lines, answers quoted back.
std::string redact_text(std::string_view text);

}
