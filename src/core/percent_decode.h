#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kemra {

// In a query string a '+' stands for a space; in a path it is itself.
enum class PlusSign : bool { Literal, Space };

inline std::optional<int> hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// The text with its %XX escapes decoded; nothing when an escape is malformed.
inline std::optional<std::string> percent_decode(std::string_view text, PlusSign plus = PlusSign::Literal)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plus == PlusSign::Space) {
            decoded += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            auto high = hex_digit_value(text[i + 1]);
            auto low = hex_digit_value(text[i + 2]);
            if (!high || !low)
                return std::nullopt;
            decoded += static_cast<char>(*high * 16 + *low);
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

}
