/*
 * Parses version text strictly and orders the results. Version::parse() cuts the text into views
 * and returns nothing when a part does not fit, while compare() turns to the pre-release lists
 * only when the three numbers are equal. Pre-release identifiers stay text, so their numbers have
 * no upper limit.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace kemra::updater {

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Refuses leading zeros, so "0" is taken and "01" is not. A value beyond 64 bits fails in
// from_chars instead of wrapping.
std::optional<std::uint64_t> number_of(std::string_view text)
{
    if (!all_digits(text) || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Keeps empty parts, so callers can notice a doubled or trailing separator: "1..2" gives "1", ""
// and "2". The parts are views into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b)
{
    bool a_number = all_digits(a);
    bool b_number = all_digits(b);
    if (a_number && b_number) {
        // Without leading zeros, more digits mean a larger number, so "9" comes before "10"; at
        // equal length, text order is number order.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // Numeric identifiers come before alphanumeric ones.
    if (a_number != b_number)
        return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}

std::optional<Version> Version::parse(std::string_view text)
{
    if (text.starts_with('v') || text.starts_with('V'))
        text.remove_prefix(1);
    // Build data is cut off first, as it may hold a "-" itself: "1.2.3+a-b" has no pre-release.
    text = text.substr(0, text.find('+'));
    std::string_view pre;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        if (pre.empty())
            return std::nullopt;
    }
    auto numbers = split(text, '.');
    if (numbers.size() != 3)
        return std::nullopt;
    Version version;
    auto major = number_of(numbers[0]);
    auto minor = number_of(numbers[1]);
    auto patch = number_of(numbers[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    if (!pre.empty()) {
        for (auto identifier : split(pre, '.')) {
            if (identifier.empty())
                return std::nullopt;
            version.pre_release.emplace_back(identifier);
        }
    }
    return version;
}

std::strong_ordering compare(const Version& a, const Version& b)
{
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0)
        return order;
    if (a.pre_release.empty() && b.pre_release.empty())
        return std::strong_ordering::equal;
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    auto count = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0)
            return order;
    }
    // When all shared identifiers are equal the longer list is the later version: "1.0.0-rc" comes
    // before "1.0.0-rc.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}
