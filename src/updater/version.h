#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::updater {

// A semantic version: MAJOR.MINOR.PATCH, an optional pre-release after "-"
// and build data after "+" (which never counts for the order). A leading "v"
// is allowed, as release tags carry one.
struct Version {
    std::uint64_t major { 0 };
    std::uint64_t minor { 0 };
    std::uint64_t patch { 0 };
    std::vector<std::string> pre_release;

    static std::optional<Version> parse(std::string_view text);
};

// Semantic-version precedence: numbers compare as numbers (2.10.0 > 2.9.9), and
// a pre-release comes before its release.
std::strong_ordering compare(const Version& a, const Version& b);

}
