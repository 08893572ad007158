#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra {

// Decodes text of a legacy encoding to UTF-8 through iconv, piece by piece:
// a sequence cut at the end of one piece is completed by the next. Bytes the
// encoding does not define become U+FFFD.
class CharsetDecoder {
public:
    // Nothing when iconv does not know the encoding.
    static std::optional<CharsetDecoder> open(const std::string& encoding);

    CharsetDecoder(CharsetDecoder&& other) noexcept;
    CharsetDecoder& operator=(CharsetDecoder&& other) noexcept;
    CharsetDecoder(const CharsetDecoder&) = delete;
    CharsetDecoder& operator=(const CharsetDecoder&) = delete;
    ~CharsetDecoder();

    // Appends the UTF-8 of the next piece of input to `out`.
    void decode(std::string_view input, std::string& out);
    // Ends the input: a sequence still unfinished becomes U+FFFD, and a
    // stateful encoding is brought back to its initial state.
    void finish(std::string& out);

    // How many byte sequences were replaced by U+FFFD so far.
    std::uint64_t replaced() const { return m_replaced; }

private:
    explicit CharsetDecoder(void* handle)
        : m_handle(handle)
    {
    }

    void* m_handle; // iconv_t
    std::string m_pending; // the start of a sequence cut by the end of a piece
    std::uint64_t m_replaced = 0;
};

}
