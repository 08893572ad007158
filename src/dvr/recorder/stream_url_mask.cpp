#include "dvr/recorder/stream_url_mask.h"

#include "core/ascii.h"

namespace kemra::dvr {

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";

// Shows a segment only when it has 1 to 48 characters, all ASCII letters, digits, '-', '.' or '_'.
// A single '%' or '=' hides it.
bool plain_segment(std::string_view segment)
{
    if (segment.empty() || segment.size() > 48)
        return false;
    for (char c : segment) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool scheme_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
        || c == '.';
}

}

std::string mask_stream_url(std::string_view url)
{
    auto cut = url.substr(0, url.find_first_of("?#"));
    auto separator = cut.find("://");
    if (separator == std::string_view::npos)
        return std::string(url);
    auto scheme = cut.substr(0, separator);
    auto rest = cut.substr(separator + 3);
    auto slash = rest.find('/');
    auto host = rest.substr(0, slash);
    // The last '@' counts, so a password that itself holds one goes too: u:p@q@host leaves host.
    if (auto at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    std::string masked(scheme);
    masked += "://";
    if (host.empty())
        return masked.append(ELLIPSIS);
    masked.append(host).append("/").append(ELLIPSIS);
    if (slash != std::string_view::npos) {
        auto path = rest.substr(slash + 1);
        // A path ending in '/' gives an empty segment here, which plain_segment refuses.
        auto last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
        if (plain_segment(last))
            masked.append("/").append(last);
    }
    return masked;
}

std::string mask_urls_in_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (auto found = text.find("://"); found != std::string_view::npos; found = text.find("://", found + 3)) {
        // Walks back over the scheme, but not past text already copied.
        auto start = found;
        while (start > done && scheme_char(text[start - 1]))
            --start;
        if (start == found)
            continue; // no scheme before it
        auto end = text.find_first_of(" \t\"'", found);
        if (end == std::string_view::npos)
            end = text.size();
        out.append(text.substr(done, start - done));
        out += mask_stream_url(text.substr(start, end - start));
        done = end;
        // The loop adds 3 again, so the search resumes at the URL's end: for end 13, found is 10.
        found = end > 3 ? end - 3 : end;
    }
    out.append(text.substr(done));
    return out;
}

}
