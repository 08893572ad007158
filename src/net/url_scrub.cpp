#include "net/url_scrub.h"

#include <array>
#include <cctype>

namespace kemra::net {

namespace {

constexpr std::string_view MASK = "***";
// Must be lower case, because only the text is lowered when compared. The "=" keeps a longer name
// such as "tokens=" from matching.
constexpr std::array<std::string_view, 4> SECRET_KEYS = { "password=", "username=", "token=", "passwd=" };

bool ends_address(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>';
}

// `at` must not exceed the text's size, or the subtraction wraps around.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i])
            return false;
    }
    return true;
}

}

std::string scrub_credentials(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // User information: "://" then anything up to "@" before the address's host ends.
        if (text.compare(i, 3, "://") == 0) {
            out.append("://");
            i += 3;
            std::size_t end = i;
            while (end < text.size() && !ends_address(text[end]) && text[end] != '/' && text[end] != '?'
                && text[end] != '#')
                ++end;
            auto authority = text.substr(i, end - i);
            // The last "@" counts, so a password holding one is masked whole: "a:b@c@h" becomes
            // "***@h".
            auto at = authority.rfind('@');
            if (at != std::string_view::npos) {
                out.append(MASK);
                out.append(authority.substr(at));
            } else {
                out.append(authority);
            }
            i = end;
            continue;
        }
        bool masked = false;
        // A key counts only at the start of the text or after a separator, so "mytoken=" is left
        // alone.
        if (i == 0 || text[i - 1] == '?' || text[i - 1] == '&' || text[i - 1] == ';') {
            for (auto key : SECRET_KEYS) {
                if (starts_with_nocase(text, i, key)) {
                    out.append(text.substr(i, key.size()));
                    i += key.size();
                    // A ";" does not end the value, though a key may follow one. The stopping
                    // character is left for the next round to copy.
                    while (i < text.size() && text[i] != '&' && text[i] != '#' && !ends_address(text[i]))
                        ++i;
                    out.append(MASK);
                    masked = true;
                    break;
                }
            }
        }
        if (!masked)
            out.push_back(text[i++]);
    }
    return out;
}

}
