#include "sync_provider/xtream_records.h"

#include "core/json_parse.h"
#include "sync_provider/unicode.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <limits>
#include <type_traits>
#include <variant>

namespace kemra::sync_provider {

namespace ondemand = simdjson::ondemand;

namespace {

std::string_view number_literal(std::string_view raw)
{
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
        raw.remove_suffix(1);
    return raw;
}

// Where a reader error happened, as line and column of the answer.
std::string position(std::string_view body, const char* at)
{
    if (!at || at < body.data() || at > body.data() + body.size())
        return {};
    auto offset = static_cast<std::size_t>(at - body.data());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (body[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fmt::format(" at line {} column {}", line, offset - line_start + 1);
}

class ListReader {
public:
    ListReader(ondemand::parser& parser, std::string& body)
        : m_parser(parser)
        , m_body(body)
    {
    }

    template <typename Record, typename ReadField>
    Result<std::vector<Record>> read(std::string_view record_name, ReadField&& read_field, std::uint32_t required_mask,
        std::initializer_list<std::string_view> required_names)
    {
        if (auto depth = check_json_depth(m_body); !depth)
            return fail(depth.error().message);
        m_body.reserve(m_body.size() + simdjson::SIMDJSON_PADDING);
        simdjson::padded_string_view json(m_body.data(), m_body.size(), m_body.capacity());
        if (auto error = m_parser.iterate(json).get(m_document))
            return fail(simdjson::error_message(error));
        m_started = true;
        ondemand::json_type type;
        if (auto error = m_document.type().get(type))
            return fail(simdjson::error_message(error));
        if (type != ondemand::json_type::array)
            return fail(fmt::format("invalid type: {}, expected a sequence", describe_document(type)));
        ondemand::array array;
        if (auto error = m_document.get_array().get(array))
            return fail(simdjson::error_message(error));

        std::vector<Record> records;
        for (auto element_result : array) {
            ondemand::value element;
            if (auto error = std::move(element_result).get(element))
                return fail(simdjson::error_message(error));
            ondemand::object object;
            if (element.get_object().get(object)) {
                auto found = KEMRA_TRY(describe(element));
                return fail(fmt::format("invalid type: {}, expected struct {}", found, record_name));
            }
            Record record {};
            std::uint32_t seen = 0;
            for (auto field_result : object) {
                ondemand::field field;
                if (auto error = std::move(field_result).get(field))
                    return fail(simdjson::error_message(error));
                std::string_view key;
                if (auto error = field.unescaped_key().get(key))
                    return fail(simdjson::error_message(error));
                ondemand::value value = field.value();
                int bit = KEMRA_TRY(read_field(record, key, value, *this));
                if (bit < 0) {
                    KEMRA_TRY(check(value)); // a key the record does not have
                    continue;
                }
                if (seen & (1u << bit))
                    return fail(fmt::format("duplicate field `{}`", key));
                seen |= 1u << bit;
            }
            if ((seen & required_mask) != required_mask) {
                int bit = 0;
                for (auto name : required_names) {
                    while (!(required_mask & (1u << bit)))
                        ++bit;
                    if (!(seen & (1u << bit)))
                        return fail(fmt::format("missing field `{}`", name));
                    ++bit;
                }
            }
            records.push_back(record);
        }
        // Past the list the document must be over: a location inside it means more text follows.
        const char* rest = nullptr;
        if (!m_document.current_location().get(rest) && rest) {
            m_started = false; // the location is past the list: not worth naming
            return fail("trailing characters");
        }
        return records;
    }

    Error fail(std::string_view message)
    {
        const char* at = nullptr;
        if (!m_started || m_document.current_location().get(at))
            at = nullptr;
        return Error { fmt::format("{}{}", message, position(m_body, at)) };
    }

    // What a value is, named as the error texts name it.
    Result<std::string> describe(ondemand::value& value)
    {
        ondemand::json_type type;
        if (auto error = value.type().get(type))
            return fail(simdjson::error_message(error));
        switch (type) {
        case ondemand::json_type::null:
            return std::string("null");
        case ondemand::json_type::boolean: {
            bool flag = false;
            if (auto error = value.get_bool().get(flag))
                return fail(simdjson::error_message(error));
            return fmt::format("boolean `{}`", flag);
        }
        case ondemand::json_type::number: {
            auto literal = number_literal(value.raw_json_token());
            auto parsed = KEMRA_TRY(number(value));
            return fmt::format("{} `{}`", parsed.is_double() ? "floating point" : "integer", literal);
        }
        case ondemand::json_type::string: {
            std::string_view text;
            if (auto error = value.get_string().get(text))
                return fail(simdjson::error_message(error));
            return fmt::format("string {}", Json(std::string(text)).dump());
        }
        case ondemand::json_type::array:
            return std::string("sequence");
        case ondemand::json_type::object:
            return std::string("map");
        }
        return std::string("value");
    }

    static std::string describe_document(ondemand::json_type type)
    {
        switch (type) {
        case ondemand::json_type::object:
            return "map";
        case ondemand::json_type::string:
            return "a string";
        case ondemand::json_type::number:
            return "a number";
        case ondemand::json_type::boolean:
            return "a boolean";
        case ondemand::json_type::null:
            return "null";
        default:
            return "value";
        }
    }

    // Whether the value is null; a word that only starts like null fails.
    Result<bool> null(ondemand::value& value)
    {
        bool is_null = false;
        if (auto error = value.is_null().get(is_null))
            return fail(simdjson::error_message(error));
        return is_null;
    }

    // The reader's own number parse: a literal it does not take whole (01, 1x,
    // 1.) fails.
    Result<ondemand::number> number(ondemand::value& value)
    {
        ondemand::number parsed;
        if (auto error = value.get_number().get(parsed))
            return fail(simdjson::error_message(error));
        return parsed;
    }

    Result<std::string_view> text(ondemand::value& value)
    {
        std::string_view text;
        if (value.get_string().get(text)) {
            auto found = KEMRA_TRY(describe(value));
            return fail(fmt::format("invalid type: {}, expected a string", found));
        }
        return text;
    }

    Result<std::optional<std::string_view>> optional_text(ondemand::value& value)
    {
        if (KEMRA_TRY(null(value)))
            return std::optional<std::string_view> {};
        return std::optional<std::string_view> { KEMRA_TRY(text(value)) };
    }

    Result<std::optional<std::int32_t>> optional_int32(ondemand::value& value)
    {
        if (KEMRA_TRY(null(value)))
            return std::optional<std::int32_t> {};
        ondemand::json_type type;
        if (value.type().get(type) || type != ondemand::json_type::number) {
            auto found = KEMRA_TRY(describe(value));
            return fail(fmt::format("invalid type: {}, expected i32", found));
        }
        auto literal = number_literal(value.raw_json_token());
        auto parsed = KEMRA_TRY(number(value));
        if (parsed.is_double())
            return fail(fmt::format("invalid type: floating point `{}`, expected i32", literal));
        if (parsed.is_int64() && parsed.get_int64() >= std::numeric_limits<std::int32_t>::min()
            && parsed.get_int64() <= std::numeric_limits<std::int32_t>::max())
            return std::optional<std::int32_t> { static_cast<std::int32_t>(parsed.get_int64()) };
        return fail(fmt::format("invalid value: integer `{}`, expected i32", literal));
    }

    Result<JsonScalar> any(ondemand::value& value)
    {
        ondemand::json_type type;
        if (auto error = value.type().get(type))
            return fail(simdjson::error_message(error));
        JsonScalar scalar;
        switch (type) {
        case ondemand::json_type::null:
            KEMRA_TRY(check(value));
            scalar.kind = JsonScalar::Kind::Null;
            break;
        case ondemand::json_type::boolean:
            KEMRA_TRY(check(value));
            scalar.kind = JsonScalar::Kind::Boolean;
            break;
        case ondemand::json_type::number: {
            scalar.kind = JsonScalar::Kind::Number;
            auto parsed = KEMRA_TRY(number(value));
            if (parsed.is_int64())
                scalar.number = parsed.get_int64();
            else if (parsed.is_uint64())
                scalar.number = parsed.get_uint64();
            else
                scalar.number = parsed.get_double();
            break;
        }
        case ondemand::json_type::string:
            scalar.kind = JsonScalar::Kind::String;
            scalar.text = KEMRA_TRY(text(value));
            break;
        case ondemand::json_type::array:
            KEMRA_TRY(check(value));
            scalar.kind = JsonScalar::Kind::Array;
            break;
        case ondemand::json_type::object:
            KEMRA_TRY(check(value));
            scalar.kind = JsonScalar::Kind::Object;
            break;
        }
        return scalar;
    }

    // Checks every element of an array or every member of an object, keys
    // included.
    template <typename Container, typename Item>
    Result<void> check_each(simdjson::simdjson_result<Container> container_result)
    {
        Container container;
        if (auto error = std::move(container_result).get(container))
            return fail(simdjson::error_message(error));
        for (auto item_result : container) {
            Item item;
            if (auto error = std::move(item_result).get(item))
                return fail(simdjson::error_message(error));
            if constexpr (std::is_same_v<Item, ondemand::field>) {
                std::string_view key;
                if (auto error = item.unescaped_key().get(key))
                    return fail(simdjson::error_message(error));
                ondemand::value member = item.value();
                KEMRA_TRY(check(member));
            } else {
                KEMRA_TRY(check(item));
            }
        }
        return {};
    }

    // Reads a value through to its end without keeping it, so malformed JSON
    // anywhere in it fails the list. The depth check at the start bounds the
    // recursion.
    Result<void> check(ondemand::value& value)
    {
        ondemand::json_type type;
        if (auto error = value.type().get(type))
            return fail(simdjson::error_message(error));
        switch (type) {
        case ondemand::json_type::null:
            if (!KEMRA_TRY(null(value)))
                return fail(simdjson::error_message(simdjson::INCORRECT_TYPE));
            return {};
        case ondemand::json_type::boolean: {
            bool flag = false;
            if (auto error = value.get_bool().get(flag))
                return fail(simdjson::error_message(error));
            return {};
        }
        case ondemand::json_type::number:
            KEMRA_TRY(number(value));
            return {};
        case ondemand::json_type::string: {
            std::string_view text;
            if (auto error = value.get_string().get(text))
                return fail(simdjson::error_message(error));
            return {};
        }
        case ondemand::json_type::array:
            return check_each<ondemand::array, ondemand::value>(value.get_array());
        case ondemand::json_type::object:
            return check_each<ondemand::object, ondemand::field>(value.get_object());
        }
        return {};
    }

private:
    ondemand::parser& m_parser;
    std::string& m_body;
    ondemand::document m_document;
    bool m_started = false; // a document exists to ask for locations
};

}

struct XtreamReader::Parser {
    ondemand::parser parser;
};

XtreamReader::XtreamReader()
    : m_parser(std::make_unique<Parser>())
{
}

XtreamReader::~XtreamReader() = default;

Result<std::vector<XtreamCategory>> XtreamReader::categories(std::string& body)
{
    ListReader reader(m_parser->parser, body);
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
                return static_cast<int>(4 + i);
            }
        }
        return -1;
    };
    return reader.read<XtreamStream>("XtreamStream", read_field, 0b11, { "stream_id", "name" });
}

std::optional<std::string> json_value_to_text(const JsonScalar& value)
{
    if (value.kind == JsonScalar::Kind::String)
        return std::string(value.text);
    if (value.kind != JsonScalar::Kind::Number)
        return std::nullopt;
    if (const auto* real = std::get_if<double>(&value.number)) {
        auto text = fmt::format("{}", *real);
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
        if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        std::int64_t value = 0;
        for (char c : text) {
            value = value * 10 + (c - '0');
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

bool is_usable_image_url(std::string_view url)
{
    auto trimmed = trim(url);
    if (trimmed.empty())
        return false;
    if (trimmed.find("image.tmdb.org/t/p/") == std::string_view::npos)
        return true;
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
