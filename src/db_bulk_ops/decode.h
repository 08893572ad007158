#pragma once

#include "core/json.h"
#include "core/result.h"
#include "db_bulk_ops/data/bulk_records.h"

#include <string>
#include <vector>

namespace kemra::db_bulk_ops {

// Reads one record from its object form (keys as the record names them) or its
// array form (values by position). Forgiving only where page and providers
// disagree on types; one bad field fails the record. Error texts are the ones
// the page matches ("missing field `name`", "invalid type: ..., expected ...").
template <typename Record>
Result<Record> decode_record(const Json& value);

// A JSON array of records; the first element that fails ends the decoding.
template <typename Record>
Result<std::vector<Record>> decode_records(const Json& value);

Result<std::vector<std::string>> decode_text_list(const Json& value);

// How the decoders name a JSON value that did not fit: "null", "boolean `true`",
// "integer `5`", "floating point `7.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const Json& value);

// A number's text: integers as digits, other numbers in their shortest
// round-trip form, an integral floating value keeping ".0".
std::string number_text(const Json& number);

}
