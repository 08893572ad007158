#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kemra {

// How deep JSON from outside the program (the page, files, providers, the
// player) may nest arrays and objects. Copying, printing and comparing a JSON
// value recurse once per level; with every entry bounded here, none of them can
// run out of stack.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// "nested deeper than 512 levels"
std::string too_deep_text(std::size_t max_depth = MAX_JSON_DEPTH);

// The deepest nesting of arrays and objects in `text`, found by counting
// brackets outside strings; the count stops as soon as it passes `stop_above`.
// Text that is not JSON gets a number too: the parse says what is wrong with it.
std::size_t json_nesting_depth(std::string_view text, std::size_t stop_above);

// The same count for a value already built: a scalar is 0, "[]" and "{}" are 1.
// It stops descending as soon as it passes `stop_above`.
std::size_t json_value_depth(const Json& value, std::size_t stop_above);

// Fails with too_deep_text(max_depth) when `text` nests deeper than that.
Result<void> check_json_depth(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// Parses JSON text from outside the program. Nesting past `max_depth` is refused
// before anything is built; text that is not JSON fails with "not JSON text".
Result<Json> parse_json(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// For an error that says where text nests too deep: the value with every array
// and object past `max_depth` left out, and the object keys on the way to the
// first one left out (an array on the way adds an empty key). Nothing of the
// deep part is built. Fails like parse_json on text that is not JSON.
struct PrunedJson {
    Json value;
    std::vector<std::string> first_cut;
    bool cut = false;
};
Result<PrunedJson> parse_json_pruned(std::string_view text, std::size_t max_depth);

}
