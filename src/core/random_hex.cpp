/*
 * Fills a buffer from getrandom, then writes two digits per byte, high half first, so 0x0F becomes
 * "0f".
 */
#include "core/random_hex.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kemra {

Result<std::string> random_hex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        auto got = ::getrandom(buffer.data() + filled, bytes - filled, 0);
        // A signal interrupted the call before it delivered anything; ask again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error::format("getrandom: {}", std::strerror(errno));
        // One call may deliver fewer bytes than asked; the next continues behind them.
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes * 2);
    for (auto byte : buffer) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0xf];
    }
    return text;
}

}
