/*
 * Appends JSON piece by piece to one string and places the commas itself. Values and keys pass
 * through before_value, which consults m_after_key and a stack holding one flag per open
 * container. The caller pairs each begin with its end and writes a key before each value of an
 * object.
 */
#include "dravik/json/json_writer.h"

#include "dravik/json/record_reader.h"

#include <cmath>

namespace dravik::json {

// In {"a":1,"b":2} the comma is decided at the key "b"; the values 1 and 2 only clear m_after_key.
// At the top level the stack is empty and nothing is added.
void JsonWriter::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_has_member.empty()) {
        if (m_has_member.back())
            m_out += ',';
        m_has_member.back() = true;
    }
}

JsonWriter& JsonWriter::begin_object()
{
    before_value();
    m_out += '{';
    // Pushed after before_value, so that the comma and the mark go to the enclosing container and
    // not to this one.
    m_has_member.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_object()
{
    m_out += '}';
    // Needs an open container. The enclosing one was already marked when this one began.
    m_has_member.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array()
{
    before_value();
    m_out += '[';
    m_has_member.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_array()
{
    m_out += ']';
    m_has_member.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    before_value();
    append_quoted(name);
    m_out += ':';
    m_after_key = true;
    return *this;
}

JsonWriter& JsonWriter::text(std::string_view value)
{
    before_value();
    append_quoted(value);
    return *this;
}

void JsonWriter::append_quoted(std::string_view value)
{
    m_out += '"';
    static const char digits[] = "0123456789abcdef";
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        case '\b': m_out += "\\b"; break;
        case '\f': m_out += "\\f"; break;
        default:
            if (u < 0x20) {
                m_out += "\\u00";
                m_out += digits[u >> 4];
                m_out += digits[u & 15];
            } else {
                m_out += c;
            }
        }
    }
    m_out += '"';
}

JsonWriter& JsonWriter::boolean(bool value)
{
    before_value();
    m_out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null()
{
    before_value();
    m_out += "null";
    return *this;
}

JsonWriter& JsonWriter::u32(std::uint32_t value)
{
    before_value();
    m_out += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::i32(std::int32_t value)
{
    before_value();
    m_out += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::f32(float value)
{
    // Tested before before_value because null() makes that call itself; a second call would add a
    // stray comma.
    if (!std::isfinite(value))
        return null();
    before_value();
    m_out += shortest_f32(value);
    return *this;
}

JsonWriter& JsonWriter::f64(double value)
{
    if (!std::isfinite(value))
        return null();
    before_value();
    m_out += shortest_f64(value);
    return *this;
}

// Opened and closed in one step, so nothing is pushed on the stack.
JsonWriter& JsonWriter::empty_object()
{
    before_value();
    m_out += "{}";
    return *this;
}

JsonWriter& JsonWriter::f32_or_null(std::optional<float> value)
{
    return value ? f32(*value) : null();
}

JsonWriter& JsonWriter::boolean_or_null(std::optional<bool> value)
{
    return value ? boolean(*value) : null();
}

}
