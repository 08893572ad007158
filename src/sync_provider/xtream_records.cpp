/*
 * Decodes JSON lists of categories and streams into records, and turns loosely typed JSON values
 * into the texts, channel numbers and category id lists that rows are built from. The reading
 * methods share the one simdjson parser of their XtreamReader and give ListReader a callback that
 * stores a field by its key. A reader's next list reuses its buffers, so the records of one list
 * must be done with before the next is read. The free functions below keep no state.
 */
#include "sync_provider/xtream_records.h"

#include "sync_provider/list_reader.h"
#include "sync_provider/unicode.h"

#include <limits>
#include <variant>

namespace kemra::sync_provider {

using detail::ListReader;
namespace ondemand = simdjson::ondemand;

XtreamReader::XtreamReader()
    : m_parser(std::make_unique<Parser>())
{
}

// The unique_ptr deletes the Parser here, so Parser must be a complete type at this point.
XtreamReader::~XtreamReader() = default;

Result<std::vector<XtreamCategory>> XtreamReader::categories(std::string& body)
{
    ListReader reader(m_parser->parser, body);
    // The callback returns a number for a key it knows and -1 for others. 0 and 1 correspond to
    // the bits of the 0b11 mask and to the two names passed with it, so renumbering a field means
    // changing those as well.
    auto read_field = [](XtreamCategory& record, std::string_view key, ondemand::value& value, ListReader& r) -> Result<int> {
        if (key == "category_id") {
            record.category_id = KEMRA_TRY(r.text(value));
            return 0;
        }
        if (key == "category_name") {
            record.category_name = KEMRA_TRY(r.text(value));
            return 1;
        }
        if (key == "parent_id") {
            record.parent_id = KEMRA_TRY(r.optional_int32(value));
            return 2;
        }
        return -1;
    };
    return reader.read<XtreamCategory>("XtreamCategory", read_field, 0b11, { "category_id", "category_name" });
}

Result<std::vector<XtreamStream>> XtreamReader::streams(std::string& body)
{
    ListReader reader(m_parser->parser, body);
    auto read_field = [](XtreamStream& record, std::string_view key, ondemand::value& value, ListReader& r) -> Result<int> {
        struct OptionalText {
            std::string_view key;
            std::optional<std::string_view> XtreamStream::*member;
        };
        static constexpr OptionalText TEXTS[] = {
            { "stream_type", &XtreamStream::stream_type },
            { "stream_icon", &XtreamStream::stream_icon },
            { "epg_channel_id", &XtreamStream::epg_channel_id },
            { "category_id", &XtreamStream::category_id },
            { "direct_source", &XtreamStream::direct_source },
            { "added", &XtreamStream::added },
            { "custom_sid", &XtreamStream::custom_sid },
        };
        if (key == "stream_id") {
            record.stream_id = KEMRA_TRY(r.any(value));
            return 0;
        }
        if (key == "name") {
            record.name = KEMRA_TRY(r.text(value));
            return 1;
        }
        if (key == "tv_archive") {
            record.tv_archive = KEMRA_TRY(r.optional_int32(value));
            return 2;
        }
        if (key == "num") {
            record.num = KEMRA_TRY(r.any(value));
            return 3;
        }
        for (std::size_t i = 0; i < std::size(TEXTS); ++i) {
            if (key == TEXTS[i].key) {
                record.*TEXTS[i].member = KEMRA_TRY(r.optional_text(value));
                // 0 to 3 belong to the fields handled above, so the table starts at 4:
                // category_id, at index 3, returns 7. Another field handled by hand needs this
                // offset raised.
                return static_cast<int>(4 + i);
            }
        }
        return -1;
    };
    return reader.read<XtreamStream>("XtreamStream", read_field, 0b11, { "stream_id", "name" });
}

// This text becomes part of row ids, so a change in formatting would give stored titles new ids.
std::optional<std::string> json_value_to_text(const JsonScalar& value)
{
    if (value.kind == JsonScalar::Kind::String)
        return std::string(value.text);
    if (value.kind != JsonScalar::Kind::Number)
        return std::nullopt;
    if (const auto* real = std::get_if<double>(&value.number)) {
        auto text = fmt::format("{}", *real);
        // fmt prints 5.0 as "5", so ".0" is added to keep a real number apart from the integer 5.
        // Texts such as "1e+20", "inf" and "nan" contain one of the searched characters and stay
        // as they are.
        if (text.find_first_of(".eEn") == std::string::npos)
            text += ".0";
        return text;
    }
    return std::visit([](auto number) { return fmt::format("{}", number); }, value.number);
}

std::optional<std::int32_t> channel_number(const JsonScalar& num)
{
    if (num.kind == JsonScalar::Kind::String) {
        auto text = num.text;
        bool negative = false;
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        // One sign and plain digits are accepted, nothing else: "+7" gives 7, while " 7", "7.0"
        // and "+-7" give none.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        std::int64_t value = 0;
        for (char c : text) {
            value = value * 10 + (c - '0');
            // Checking after each digit keeps the 64-bit value from overflowing on long texts. The
            // bound is 2147483648, one above the largest int32, because "-2147483648" is still
            // valid; without the minus the same digits are refused further down.
            if (value > (std::int64_t(1) << 31))
                return std::nullopt;
        }
        value = negative ? -value : value;
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    if (num.kind == JsonScalar::Kind::Number) {
        // Outside 32 bits there is no channel number rather than a wrapped one.
        if (const auto* integer = std::get_if<std::int64_t>(&num.number);
            integer && *integer >= std::numeric_limits<std::int32_t>::min() && *integer <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(*integer);
    }
    return std::nullopt;
}

// Merges both values into one JSON array text, `single` first, and either may be a scalar or an
// array. With source "s1", kind "vod", single "5" and list [5, " 7 ", null] the result is
// ["s1_vod_5","s1_vod_7"]; with no ids at all it is "[]".
std::string category_ids_json(const Json& single, const Json& list, std::string_view source_id, std::string_view kind)
{
    Json ids = Json::array();
    std::vector<std::string> seen;
    auto contribute = [&](const Json& value) {
        std::string id;
        if (value.is_string())
            id = value.get<std::string>();
        else if (value.is_number_integer() || value.is_number_unsigned())
            id = value.dump();
        else if (value.is_number_float())
            id = value.dump();
        else
            return;
        // Trimming comes before the duplicate check, so "5" and "5 " count as one id.
        auto trimmed = std::string(trim(id));
        if (trimmed.empty())
            return;
        auto full = fmt::format("{}_{}_{}", source_id, kind, trimmed);
        if (std::find(seen.begin(), seen.end(), full) != seen.end())
            return;
        seen.push_back(full);
        ids.push_back(std::move(full));
    };
    for (const Json* value : { &single, &list }) {
        if (value->is_array()) {
            for (const auto& element : *value)
                contribute(element);
        } else {
            contribute(*value);
        }
    }
    return ids.dump();
}

// Judges the text alone and fetches nothing. An address without the TMDB image path passes as soon
// as it is not blank; one with it is refused when it stops at a size folder and names no image.
bool is_usable_image_url(std::string_view url)
{
    auto trimmed = trim(url);
    if (trimmed.empty())
        return false;
    if (trimmed.find("image.tmdb.org/t/p/") == std::string_view::npos)
        return true;
    // Trailing slashes go first, so an address ending in "/w500/" is caught like one ending in
    // "/w500", while "/w500/abc.jpg" passes.
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    if (trimmed.size() >= 20 && trimmed.ends_with("w600_and_h900_bestv2"))
        return false;
    if (trimmed.size() >= 8) {
        for (std::string_view folder : { "w500", "w185", "w342", "original" }) {
            if (trimmed.ends_with(folder))
                return false;
        }
    }
    return true;
}

}
