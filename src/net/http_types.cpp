/*
 * Searches a header list front to back, ignoring ASCII case in names, and answers a view into the
 * list's own string, which holds only while that list lives unchanged.
 */
#include "net/http_types.h"

#include <algorithm>
#include <cctype>

namespace kemra::net {

namespace {

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name)
{
    for (const auto& [key, value] : headers) {
        if (same_name(key, name))
            return std::string_view(value);
    }
    return std::nullopt;
}

}
