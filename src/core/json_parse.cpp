/*
 * Parses JSON text under a limit on nesting, and measures the nesting of raw text and of built
 * values. parse_json counts brackets first, then lets simdjson parse and copies its result into a
 * Json through to_json, turning to nlohmann's parser when simdjson refuses. parse_json_pruned does
 * not refuse deep text: it runs nlohmann's parser with a callback that leaves the deep parts out
 * and notes where the first one was.
 */
#include "core/json_parse.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <cstring>

namespace kemra {

std::string too_deep_text(std::size_t max_depth)
{
    return fmt::format("nested deeper than {} levels", max_depth);
}

// One loop without recursion, so the nesting being measured cannot itself use up the stack.
// `[{"a":[1]}]` counts 3; with stop_above 1 the scan ends at the `{` and answers 2, which is
// enough to show that the limit is passed.
std::size_t json_nesting_depth(std::string_view text, std::size_t stop_above)
{
    const char* at = text.data();
    const char* end = at + text.size();
    std::size_t depth = 0;
    std::size_t deepest = 0;
    while (at < end) {
        switch (*at++) {
        case '"':
            // To the closing quote: one not preceded by an odd run of backslashes.
            while (at < end) {
                // Jumps from quote to quote, so brackets inside strings are not counted. With no
                // closing quote the rest of the text is string, and the count so far stands.
                auto* quote = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
                if (!quote)
                    return deepest;
                std::size_t backslashes = 0;
                // In `\"` one backslash escapes the quote and the search goes on; in `\\"` two
                // backslashes are an escaped backslash and the string ends. The walk back stops at
                // `at`, so it never leaves the current string.
                for (const char* before = quote; before > at && before[-1] == '\\'; --before)
                    ++backslashes;
                at = quote + 1;
                if (backslashes % 2 == 0)
                    break;
            }
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > stop_above)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // A stray closing bracket must not wrap the unsigned depth around to a huge number.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

std::size_t json_value_depth(const Json& value, std::size_t stop_above)
{
    if (!value.is_structured())
        return 0;
    std::size_t deepest = 1;
    // Also keeps `stop_above - 1` below from wrapping.
    if (stop_above == 0)
        return deepest;
    for (const auto& item : value) {
        // Each level hands down one less, so the recursion ends after at most stop_above + 1
        // calls, however deep the value is.
        deepest = std::max(deepest, 1 + json_value_depth(item, stop_above - 1));
        if (deepest > stop_above)
            break;
    }
    return deepest;
}

Result<void> check_json_depth(std::string_view text, std::size_t max_depth)
{
    if (json_nesting_depth(text, max_depth) > max_depth)
        return Error { too_deep_text(max_depth) };
    return {};
}

namespace {

    // Builds the value the way nlohmann's own parser would: a non-negative
    // integer is unsigned, a negative one signed, a later duplicate key wins.
    template <typename T>
    T scalar(simdjson::dom::element element)
    {
        T value {};
        if (element.get(value) != simdjson::SUCCESS)
            return T {};
        return value;
    }

    // Recurses once per level and relies on parse_json having checked the depth first. Strings and
    // keys are copied, because simdjson's views point into a parser that is gone once parse_json
    // returns.
    Json to_json(simdjson::dom::element element)
    {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::ARRAY: {
            Json array = Json::array();
            simdjson::dom::array items;
            if (element.get(items) == simdjson::SUCCESS)
                for (simdjson::dom::element item : items)
                    array.push_back(to_json(item));
            return array;
        }
        case Type::OBJECT: {
            Json object = Json::object();
            simdjson::dom::object fields;
            // Assigning through operator[] overwrites, so `{"a":1,"a":2}` gives 2.
            if (element.get(fields) == simdjson::SUCCESS)
                for (simdjson::dom::key_value_pair field : fields)
                    object[std::string(field.key)] = to_json(field.value);
            return object;
        }
        case Type::STRING:
            return std::string(scalar<std::string_view>(element));
        case Type::INT64: {
            auto number = scalar<std::int64_t>(element);
            // simdjson reports 5 as INT64, while nlohmann stores it as unsigned; without the cast
            // is_number_unsigned would answer differently depending on which parser ran.
            if (number >= 0)
                return static_cast<std::uint64_t>(number);
            return number;
        }
        case Type::UINT64:
            return scalar<std::uint64_t>(element);
        case Type::DOUBLE:
            return scalar<double>(element);
        case Type::BOOL:
            return scalar<bool>(element);
        case Type::NULL_VALUE:
            return nullptr;
        }
        return nullptr;
    }

}

Result<Json> parse_json(std::string_view text, std::size_t max_depth)
{
    KEMRA_TRY(check_json_depth(text, max_depth));
    // Large messages (saved lists, bulk rows) are mostly strings, which
    // nlohmann's parser copies a character at a time; simdjson reads them many
    // times faster. Whatever simdjson refuses (numbers past 64 bits, a byte
    // order mark) gets nlohmann's answer, so what is accepted stays the same.
    simdjson::dom::parser parser;
    // simdjson reads in blocks that may run past the end of the text, so it needs this padded
    // copy.
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) == simdjson::SUCCESS)
        return to_json(root);
    // The false turns exceptions off; bad text comes back as a discarded value instead.
    auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return Error { "not JSON text" };
    return parsed;
}

Result<PrunedJson> parse_json_pruned(std::string_view text, std::size_t max_depth)
{
    PrunedJson pruned;
    // path[i]: the key last read in the open container at level i + 1.
    std::vector<std::string> path;
    // Answering false tells the parser to leave out what the event announces.
    auto keep = [&](int depth, Json::parse_event_t event, Json& parsed) {
        auto open = static_cast<std::size_t>(depth); // containers around this event
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // With max_depth 1, `{"a":[1]}` opens the object at open 0 and the array at open 1; 1
            // + 1 is past the limit, so the array is left out, first_cut is ["a"] and the value
            // ends as {}.
            if (open + 1 > max_depth) {
                if (!pruned.cut) {
                    pruned.cut = true;
                    // A sibling container closed earlier may have left longer entries, which are
                    // not on the way to this one.
                    path.resize(open);
                    pruned.first_cut = path;
                }
                return false;
            }
            path.resize(open + 1);
            // No key has been read in the new container yet; for an array the entry stays empty.
            path[open].clear();
            return true;
        case Json::parse_event_t::key:
            // Keys inside a left-out container are reported too, but their level is past max_depth
            // and has no entry in path.
            if (open >= 1 && open <= max_depth && path.size() >= open)
                path[open - 1] = parsed.get<std::string>();
            return true;
        case Json::parse_event_t::object_end:
            // A left-out member leaves a placeholder behind its key.
            for (auto member = parsed.begin(); member != parsed.end();) {
                // erase answers the next member, so the loop steps forward itself only when it
                // keeps one.
                if (member->is_discarded())
                    member = parsed.erase(member);
                else
                    ++member;
            }
            return true;
        default:
            return true;
        }
    };
    auto parsed = Json::parse(text, keep, false);
    if (parsed.is_discarded())
        return Error { "not JSON text" };
    pruned.value = std::move(parsed);
    return pruned;
}

}
