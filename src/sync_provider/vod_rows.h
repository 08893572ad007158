#pragma once

#include "db_bulk_ops/data/bulk_records.h"
#include "sync_provider/xtream_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kemra::sync_provider {

// What every title row of one call shares.
struct VodRowContext {
    std::string_view source_id;
    std::string_view base; // the server address without trailing slashes
    std::string_view username;
    std::string_view password;
    // The `added` of a title that brings none: the stored one of its row, else `now`.
    const std::unordered_map<std::string, std::string>* stored_added = nullptr;
    std::string_view now; // RFC 3339
};

// The id text of a title that gets a row: one with an id that is a number or
// a string and a name, a title or at least a usable poster.
std::optional<std::string> title_id_text(const XtreamVodStream& record);
std::optional<std::string> title_id_text(const XtreamSeriesStream& record);

// Sets every field of `row` to the library row of a title that gets one.
void fill_row(const XtreamVodStream& record, std::string_view id_text, const VodRowContext& context, db_bulk_ops::BulkMovie& row);
void fill_row(const XtreamSeriesStream& record, std::string_view id_text, const VodRowContext& context, db_bulk_ops::BulkSeries& row);

// The library row of one title, or none for a title without a usable id or name.
std::optional<db_bulk_ops::BulkMovie> movie_row(const XtreamVodStream& record, const VodRowContext& context);
std::optional<db_bulk_ops::BulkSeries> series_row(const XtreamSeriesStream& record, const VodRowContext& context);

// Whether a title leaves its `added` to the stored row or the clock.
bool lacks_added(const XtreamVodStream& record);
bool lacks_added(const XtreamSeriesStream& record);

// A decimal number text as a double: an optional sign, digits with an optional
// fraction and exponent, or inf, infinity and nan in any case; nothing around it.
std::optional<double> parse_decimal(std::string_view text);

}
