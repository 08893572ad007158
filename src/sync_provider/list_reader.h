#pragma once

#include "core/json.h"
#include "core/json_parse.h"
#include "core/result.h"
#include "sync_provider/unicode.h"
#include "sync_provider/xtream_records.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// The strict list reader behind XtreamReader, shared by its record readers.
namespace kemra::sync_provider::detail {

namespace ondemand = simdjson::ondemand;


inline std::string_view number_literal(std::string_view raw)
{
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
        raw.remove_suffix(1);
    return raw;
}

// Where a reader error happened, as line and column of the answer.
inline std::string position(std::string_view body, const char* at)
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
    // `depth`, when the caller has measured it, is how deep the list nests,
    // which spares the reader its own look.
    ListReader(ondemand::parser& parser, std::string& body, std::optional<std::size_t> depth = std::nullopt)
        : m_parser(parser)
        , m_body(body)
        , m_text(body)
        , m_whole(true)
        , m_depth(depth)
    {
    }

    // Reads the list text `body[begin, end)` alone; the body's capacity must
    // already hold the reader's padding past `end`. Positions in error texts
    // count from `begin`.
    ListReader(ondemand::parser& parser, std::string& body, std::size_t begin, std::size_t end,
        std::optional<std::size_t> depth = std::nullopt)
        : m_parser(parser)
        , m_body(body)
        , m_text(std::string_view(body).substr(begin, end - begin))
        , m_whole(false)
        , m_depth(depth)
    {
    }

    // No array form: an element given as an array is a type error.
    struct NoPositions {
        static constexpr std::size_t count = 0;
    };

    // Reads the list of `Record`s. `read_field` reads the value of one key and
    // answers its bit, or -1 for a key the record does not have. With
    // `positions`, an element may also be an array of exactly
    // `positions.count` values, value i read by `positions.read(record, i, value, reader)`.
    template <typename Record, typename ReadField, typename Positions = NoPositions>
    Result<std::vector<Record>> read(std::string_view record_name, ReadField&& read_field, std::uint32_t required_mask,
        std::initializer_list<std::string_view> required_names, const Positions& positions = {})
    {
        std::vector<Record> records;
        auto reserve = [&](std::size_t count) {
            // No more than a list of the smallest possible elements could
            // hold, and none when even that is too much.
            constexpr std::size_t SMALLEST_ELEMENT = 24; // {"stream_id":0,"name":0}
            try {
                records.reserve(std::min(count, m_text.size() / SMALLEST_ELEMENT));
            } catch (const std::bad_alloc&) {
            }
        };
        auto keep = [&](Record& record) -> Result<void> {
            records.push_back(std::move(record));
            return {};
        };
        // Large records: room for all of them at once instead of copies while the list grows.
        if constexpr (Positions::count > 0)
            KEMRA_TRY(visit<Record>(record_name, read_field, required_mask, required_names, positions, keep, reserve));
        else
            KEMRA_TRY(visit<Record>(record_name, read_field, required_mask, required_names, positions, keep, nullptr));
        return records;
    }

    // The same reading, each record handed to `on_record` (a `Result<void>(Record&)`)
    // instead of kept; an error from it ends the reading with that error. The
    // record's views stay valid as `read` describes. `on_count`, unless null,
    // first learns how many elements the list has. Answers the number of records.
    template <typename Record, typename ReadField, typename Positions, typename OnRecord, typename OnCount>
    Result<std::size_t> visit(std::string_view record_name, ReadField&& read_field, std::uint32_t required_mask,
        std::initializer_list<std::string_view> required_names, const Positions& positions, OnRecord&& on_record,
        OnCount&& on_count)
    {
        if (!m_depth || *m_depth > MAX_JSON_DEPTH) {
            if (auto depth = check_json_depth(m_text); !depth)
                return fail(depth.error().message);
        }
        if (m_whole) {
            m_body.reserve(m_body.size() + simdjson::SIMDJSON_PADDING);
            m_text = m_body;
        }
        auto room = m_body.capacity() - static_cast<std::size_t>(m_text.data() - m_body.data());
        simdjson::padded_string_view json(m_text.data(), m_text.size(), room);
        if (auto error = m_parser.iterate(json).get(m_document))
            return fail_at(simdjson::error_message(error), locate_document_error(error));
        m_started = true;
        ondemand::json_type type;
        if (auto error = m_document.type().get(type))
            return fail(simdjson::error_message(error));
        if (type != ondemand::json_type::array)
            return fail(fmt::format("invalid type: {}, expected a sequence", describe_document(type)));
        ondemand::array array;
        if (auto error = m_document.get_array().get(array)) {
            if (const char* rest = text_after_list())
                return fail_at("trailing characters", rest);
            return fail(simdjson::error_message(error));
        }

        if constexpr (!std::is_null_pointer_v<std::remove_cvref_t<OnCount>>) {
            std::size_t count = 0;
            if (auto error = array.count_elements().get(count))
                return fail(simdjson::error_message(error));
            on_count(count);
        }
        std::size_t records = 0;
        for (auto element_result : array) {
            ondemand::value element;
            if (auto error = std::move(element_result).get(element))
                return fail(simdjson::error_message(error));
            ondemand::json_type element_type;
            if (auto error = element.type().get(element_type))
                return fail(simdjson::error_message(error));
            if constexpr (Positions::count > 0) {
                if (element_type == ondemand::json_type::array) {
                    auto positional = KEMRA_TRY(read_positions<Record>(record_name, element, positions));
                    KEMRA_TRY(on_record(positional));
                    ++records;
                    continue;
                }
            }
            ondemand::object object;
            if (element_type != ondemand::json_type::object || element.get_object().get(object)) {
                auto found = KEMRA_TRY(describe(element));
                return fail(fmt::format("invalid type: {}, expected struct {}", found, record_name));
            }
            Record record {};
            std::uint32_t seen = 0;
            for (auto field_result : object) {
                ondemand::field field;
                if (auto error = std::move(field_result).get(field))
                    return fail(simdjson::error_message(error));
                std::string_view key = without_escapes(field.key().raw());
                if (key.data() == nullptr) {
                    if (auto error = field.unescaped_key().get(key))
                        return fail(simdjson::error_message(error));
                }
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
            KEMRA_TRY(on_record(record));
            ++records;
        }
        // Past the list the document must be over: a location inside it means more text follows.
        const char* rest = nullptr;
        if (!m_document.current_location().get(rest) && rest)
            return fail_at("trailing characters", rest);
        return records;
    }

    template <typename Record, typename Positions>
    Result<Record> read_positions(std::string_view record_name, ondemand::value& element, const Positions& positions)
    {
        ondemand::array values;
        if (auto error = element.get_array().get(values))
            return fail(simdjson::error_message(error));
        Record record {};
        std::size_t index = 0;
        for (auto value_result : values) {
            ondemand::value value;
            if (auto error = std::move(value_result).get(value))
                return fail(simdjson::error_message(error));
            if (index < positions.count)
                KEMRA_TRY(positions.read(record, index, value, *this));
            else
                KEMRA_TRY(check(value)); // counted, then refused below
            ++index;
        }
        if (index != positions.count)
            return fail(fmt::format("invalid length {}, expected struct {} with {} elements", index, record_name, positions.count));
        return record;
    }

    // The characters of a checked string that starts at `begin` (after its
    // opening quote), or a null view when it holds an escape.
    static std::string_view without_escapes(const char* begin)
    {
        const char* end = begin;
        while (*end != '"' && *end != '\\')
            ++end;
        return *end == '"' ? std::string_view(begin, static_cast<std::size_t>(end - begin)) : std::string_view();
    }

    Error fail(std::string_view message)
    {
        const char* at = nullptr;
        if (!m_started || m_document.current_location().get(at))
            at = nullptr;
        return fail_at(message, at);
    }

    Error fail_at(std::string_view message, const char* at) const
    {
        return Error { fmt::format("{}{}", message, position(m_text, at)) };
    }

    // The first character that is not white space after the bracket that
    // closes the list, or none when the list does not close before the end.
    const char* text_after_list() const
    {
        std::string_view body = m_text;
        std::size_t depth = 0;
        bool in_string = false;
        for (std::size_t i = 0; i < body.size(); ++i) {
            char c = body[i];
            if (in_string) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && depth > 0 && --depth == 0) {
                auto rest = body.find_first_not_of(" \t\r\n", i + 1);
                return rest == std::string_view::npos ? nullptr : body.data() + rest;
            }
        }
        return nullptr;
    }

    // The reader checks the whole answer before its first value and then
    // cannot say where a raw control character in a string or a byte that is
    // not UTF-8 sits: find the first one.
    const char* locate_document_error(simdjson::error_code error) const
    {
        std::string_view body = m_text;
        if (error == simdjson::UTF8_ERROR) {
            for (std::size_t i = 0; i < body.size();) {
                std::size_t length = 0;
                char32_t c = decode_at(body, i, length);
                if (c == U'\uFFFD' && length == 1)
                    return body.data() + i;
                i += length;
            }
        } else if (error == simdjson::UNESCAPED_CHARS) {
            bool in_string = false;
            for (std::size_t i = 0; i < body.size(); ++i) {
                auto c = static_cast<unsigned char>(body[i]);
                if (in_string && c < 0x20)
                    return body.data() + i;
                if (in_string && c == '\\')
                    ++i;
                else if (c == '"')
                    in_string = !in_string;
            }
        }
        return nullptr;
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

    // A string's text. One without escapes is a view into the answer itself,
    // which saves copying most texts into the reader's buffer.
    Result<std::string_view> text(ondemand::value& value)
    {
        auto token = value.raw_json_token();
        if (token.starts_with('"')) {
            if (auto plain = without_escapes(token.data() + 1); plain.data() != nullptr) {
                ondemand::raw_json_string raw;
                if (auto error = value.get_raw_json_string().get(raw))
                    return fail(simdjson::error_message(error));
                return plain;
            }
        }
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
            if (auto error = value.get_bool().get(scalar.flag))
                return fail(simdjson::error_message(error));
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

    // A text from any value: a string as it is, a number as its number text,
    // a boolean as its word; null, an array or an object give the empty text.
    Result<std::string> lenient_text(ondemand::value& value)
    {
        auto scalar = KEMRA_TRY(any(value));
        switch (scalar.kind) {
        case JsonScalar::Kind::String:
        case JsonScalar::Kind::Number:
            return *json_value_to_text(scalar);
        case JsonScalar::Kind::Boolean:
            return std::string(scalar.flag ? "true" : "false");
        default:
            return std::string();
        }
    }

    // The value as a whole JSON value; the depth check at the start bounds the recursion.
    Result<Json> json(ondemand::value& value)
    {
        ondemand::json_type type;
        if (auto error = value.type().get(type))
            return fail(simdjson::error_message(error));
        switch (type) {
        case ondemand::json_type::array: {
            ondemand::array items;
            if (auto error = value.get_array().get(items))
                return fail(simdjson::error_message(error));
            Json list = Json::array();
            for (auto item_result : items) {
                ondemand::value item;
                if (auto error = std::move(item_result).get(item))
                    return fail(simdjson::error_message(error));
                list.push_back(KEMRA_TRY(json(item)));
            }
            return list;
        }
        case ondemand::json_type::object: {
            ondemand::object members;
            if (auto error = value.get_object().get(members))
                return fail(simdjson::error_message(error));
            Json object = Json::object();
            for (auto member_result : members) {
                ondemand::field member;
                if (auto error = std::move(member_result).get(member))
                    return fail(simdjson::error_message(error));
                std::string_view key;
                if (auto error = member.unescaped_key().get(key))
                    return fail(simdjson::error_message(error));
                std::string name(key);
                ondemand::value member_value = member.value();
                object[name] = KEMRA_TRY(json(member_value));
            }
            return object;
        }
        default:
            break;
        }
        auto scalar = KEMRA_TRY(any(value));
        switch (scalar.kind) {
        case JsonScalar::Kind::Boolean:
            return Json(scalar.flag);
        case JsonScalar::Kind::Number:
            return std::visit([](auto number) { return Json(number); }, scalar.number);
        case JsonScalar::Kind::String:
            return Json(std::string(scalar.text));
        default:
            return Json(nullptr);
        }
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
    std::string_view m_text; // the list read: the whole body or a part of it
    bool m_whole;
    std::optional<std::size_t> m_depth;
    ondemand::document m_document;
    bool m_started = false; // a document exists to ask for locations
};

}

namespace kemra::sync_provider {

struct XtreamReader::Parser {
    simdjson::ondemand::parser parser;
};

}
