#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::json {

using Json = nlohmann::json;

// A reading failure's one line of text; none on success.
using ReadFailure = std::optional<std::string>;

// Reads one JSON value into a T.
template <typename T>
using Reader = std::function<ReadFailure(const Json&, T&)>;

// What a failure text calls a value: "null", "boolean `true`", "integer `-1`",
// "floating point `7.0`", "string \"x\"", "sequence", "map".
std::string found_text(const Json& value);
ReadFailure invalid_type(const Json& value, std::string_view expected);
ReadFailure invalid_value(const Json& value, std::string_view expected);

// The shortest decimal forms that read back to the same value; an integral
// value keeps ".0".
std::string shortest_f64(double value);
std::string shortest_f32(float value);

ReadFailure read_text(const Json& value, std::string& out);
ReadFailure read_bool(const Json& value, bool& out);
ReadFailure read_u16(const Json& value, std::uint16_t& out);
ReadFailure read_u32(const Json& value, std::uint32_t& out);
ReadFailure read_i32(const Json& value, std::int32_t& out);
ReadFailure read_f32(const Json& value, float& out);
ReadFailure read_f64(const Json& value, double& out);

// null gives no value; anything else is read by `reader`.
template <typename T>
Reader<std::optional<T>> optional_of(Reader<T> reader)
{
    return [reader = std::move(reader)](const Json& value, std::optional<T>& out) -> ReadFailure {
        if (value.is_null()) {
            out.reset();
            return std::nullopt;
        }
        T read {};
        if (auto failure = reader(value, read))
            return failure;
        out = std::move(read);
        return std::nullopt;
    };
}

// A JSON array whose elements `reader` reads in order; the first failing
// element fails the list with its own text.
template <typename T>
Reader<std::vector<T>> list_of(Reader<T> reader)
{
    return [reader = std::move(reader)](const Json& value, std::vector<T>& out) -> ReadFailure {
        if (!value.is_array())
            return invalid_type(value, "a sequence");
        out.clear();
        out.reserve(value.size());
        for (const auto& element : value) {
            T read {};
            if (auto failure = reader(element, read))
                return failure;
            out.push_back(std::move(read));
        }
        return std::nullopt;
    };
}

enum class FieldKind {
    Required,  // must be present
    Defaulted, // absent: the record's initial value; in array form it may be left off the end
    Optional,  // absent or null: no value; in array form its position must be there
};

template <typename Record>
struct Field {
    std::string_view key;
    FieldKind kind;
    std::function<ReadFailure(const Json&, Record&)> read;
};

template <typename Record, typename T>
Field<Record> field(std::string_view key, FieldKind kind, T Record::*member, Reader<T> reader)
{
    return { key, kind, [member, reader = std::move(reader)](const Json& value, Record& record) {
                return reader(value, record.*member);
            } };
}

template <typename Record, typename T>
Field<Record> required(std::string_view key, T Record::*member, Reader<T> reader)
{
    return field(key, FieldKind::Required, member, std::move(reader));
}
template <typename Record, typename T>
Field<Record> defaulted(std::string_view key, T Record::*member, Reader<T> reader)
{
    return field(key, FieldKind::Defaulted, member, std::move(reader));
}
template <typename Record, typename T>
Field<Record> optional(std::string_view key, std::optional<T> Record::*member, Reader<T> reader)
{
    return field(key, FieldKind::Optional, member, optional_of(std::move(reader)));
}

// One record's layout: its fields in declared order (also their positions in
// array form) and its two texts for failures.
template <typename Record>
struct RecordLayout {
    std::string name;       // "struct Volume"
    std::string count_text; // "struct Volume with 2 elements"
    std::vector<Field<Record>> fields;
};

// Builds a record from a JSON object (entries in ascending key order, other
// keys skipped, missing fields settled in field order) or a JSON array (the
// elements are the fields in order). The record starts from its initial
// values, which are the defaults of its defaulted fields.
template <typename Record>
ReadFailure read_record(const Json& value, const RecordLayout<Record>& layout, Record& out)
{
    const auto& fields = layout.fields;
    if (value.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        // nlohmann's objects are ordered maps: iteration is in byte order of the keys.
        for (const auto& [key, entry] : value.items()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key != key)
                    continue;
                if (auto failure = fields[i].read(entry, out))
                    return failure;
                seen[i] = true;
                break;
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!seen[i] && fields[i].kind == FieldKind::Required)
                return "missing field `" + std::string(fields[i].key) + "`";
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        std::size_t i = 0;
        for (; i < fields.size() && i < value.size(); ++i) {
            if (auto failure = fields[i].read(value[i], out))
                return failure;
        }
        for (; i < fields.size(); ++i) {
            if (fields[i].kind != FieldKind::Defaulted)
                return "invalid length " + std::to_string(i) + ", expected " + layout.count_text;
        }
        if (value.size() > fields.size())
            return "invalid length " + std::to_string(value.size()) + ", expected fewer elements in array";
        return std::nullopt;
    }
    return invalid_type(value, layout.name);
}

template <typename Record>
Reader<Record> record_reader(const RecordLayout<Record>& layout)
{
    return [&layout](const Json& value, Record& out) { return read_record(value, layout, out); };
}

// "struct <Name>" and "struct <Name> with <n> element(s)".
std::string struct_name(std::string_view name);
std::string struct_count(std::string_view name, std::size_t fields);

}
