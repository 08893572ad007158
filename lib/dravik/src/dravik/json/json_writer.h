#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::json {

// Compact JSON text written in one pass, keys in the order the caller writes
// them. Floats take their shortest exact form (".0" kept on integral values);
// a float that is not finite is written as null.
class JsonWriter {
public:
    explicit JsonWriter(std::size_t reserve = 128) { m_out.reserve(reserve); }

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& text(std::string_view value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    JsonWriter& u32(std::uint32_t value);
    JsonWriter& i32(std::int32_t value);
    JsonWriter& f32(float value);
    JsonWriter& f64(double value);
    // An empty object: {}
    JsonWriter& empty_object();

    JsonWriter& f32_or_null(std::optional<float> value);
    JsonWriter& boolean_or_null(std::optional<bool> value);

    const std::string& str() const { return m_out; }
    std::string release() { return std::move(m_out); }

private:
    void before_value();
    void append_quoted(std::string_view value);

    std::string m_out;
    // Per open container: whether a member was written yet.
    std::vector<bool> m_has_member;
    bool m_after_key { false };
};

}
