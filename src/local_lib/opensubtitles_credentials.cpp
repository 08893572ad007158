/*
 * Joins a user name and a password into one text and splits it again. The first colon is the
 * border, so a password may contain colons but a user name may not.
 */
#include "local_lib/opensubtitles_credentials.h"

#include "core/unicode_text.h"

namespace kemra::local_lib {

Result<std::string> credentials_secret(std::string_view username, std::string_view password)
{
    std::string_view user = trim_unicode(username);
    if (user.find(':') != std::string_view::npos)
        return Error { "User name must not contain ':'" };
    std::string secret;
    secret.reserve(user.size() + 1 + password.size());
    secret.append(user);
    secret.push_back(':');
    secret.append(password);
    return secret;
}

std::optional<std::pair<std::string, std::string>> split_credentials_secret(std::string_view secret)
{
    // "ann:p:q" splits into "ann" and "p:q"; "ann:" gives an empty password.
    auto colon = secret.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return std::pair { std::string(secret.substr(0, colon)), std::string(secret.substr(colon + 1)) };
}

}
