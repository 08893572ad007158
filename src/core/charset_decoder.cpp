/*
 * Feeds pieces of encoded text through an iconv handle and appends the UTF-8 to the caller's
 * string. decode() takes the pieces in order and carries an unfinished sequence to the next call
 * in m_pending; finish() comes last and settles what is still held there. While iconv writes, the
 * string is longer than its text, and both methods cut it back to `used` at the end. One object
 * owns the handle at a time, and a moved-from one holds CLOSED.
 */
#include "core/charset_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kemra {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
// Room kept free before each call, enough for the longest output of one step.
constexpr std::size_t MIN_ROOM = 32;

iconv_t as_iconv(void* handle)
{
    return static_cast<iconv_t>(handle);
}

void* const CLOSED = nullptr;

// Grows `out` so that at least `room` bytes follow `used`; answers where writing goes on.
char* make_room(std::string& out, std::size_t used, std::size_t room, std::size_t& left)
{
    // Resizing may move the buffer, so a write pointer taken earlier is void and callers go on
    // with the one answered here.
    if (out.size() - used < room)
        out.resize(used + room);
    left = out.size() - used;
    return out.data() + used;
}

}

std::optional<CharsetDecoder> CharsetDecoder::open(const std::string& encoding)
{
    iconv_t handle = iconv_open("UTF-8", encoding.c_str());
    // iconv_open reports failure as -1, not null, which leaves null free to mean CLOSED.
    if (handle == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    return CharsetDecoder(static_cast<void*>(handle));
}

CharsetDecoder::CharsetDecoder(CharsetDecoder&& other) noexcept
    : m_handle(std::exchange(other.m_handle, CLOSED))
    , m_pending(std::move(other.m_pending))
    , m_replaced(other.m_replaced)
{
}

CharsetDecoder& CharsetDecoder::operator=(CharsetDecoder&& other) noexcept
{
    if (this != &other) {
        if (m_handle != CLOSED)
            iconv_close(as_iconv(m_handle));
        m_handle = std::exchange(other.m_handle, CLOSED);
        m_pending = std::move(other.m_pending);
        m_replaced = other.m_replaced;
    }
    return *this;
}

CharsetDecoder::~CharsetDecoder()
{
    if (m_handle != CLOSED)
        iconv_close(as_iconv(m_handle));
}

void CharsetDecoder::decode(std::string_view input, std::string& out)
{
    std::string joined;
    if (!m_pending.empty()) {
        // `input` becomes a view of `joined`, so `joined` has to live until the loop ends.
        joined = std::move(m_pending);
        m_pending.clear();
        joined.append(input);
        input = joined;
    }
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    std::size_t used = out.size();
    std::size_t out_left = 0;
    char* write = make_room(out, used, in_left + in_left / 2 + MIN_ROOM, out_left);
    while (in_left > 0) {
        if (out_left < MIN_ROOM)
            write = make_room(out, used, in_left * 2 + MIN_ROOM, out_left);
        std::size_t done = iconv(as_iconv(m_handle), &in, &in_left, &write, &out_left);
        // iconv moves its pointers even when it stops with an error, so what it converted before
        // that is counted first.
        used = static_cast<std::size_t>(write - out.data());
        if (done != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            // Asking for more than `out_left` forces the string to grow; a request the free room
            // already met would repeat E2BIG forever.
            write = make_room(out, used, out_left + in_left * 2 + MIN_ROOM, out_left);
            continue;
        }
        if (errno == EINVAL) {
            m_pending.assign(in, in_left);
            break;
        }
        // EILSEQ, or anything else: one byte that starts no valid sequence.
        if (out_left < REPLACEMENT.size())
            write = make_room(out, used, MIN_ROOM, out_left);
        std::memcpy(write, REPLACEMENT.data(), REPLACEMENT.size());
        write += REPLACEMENT.size();
        out_left -= REPLACEMENT.size();
        used += REPLACEMENT.size();
        ++m_replaced;
        // Only one byte is skipped, so a valid sequence starting at the next byte is still
        // decoded, and the loop moves on each time.
        ++in;
        --in_left;
    }
    out.resize(used);
}

void CharsetDecoder::finish(std::string& out)
{
    if (!m_pending.empty()) {
        m_pending.clear();
        out.append(REPLACEMENT);
        ++m_replaced;
    }
    std::size_t used = out.size();
    std::size_t out_left = 0;
    char* write = make_room(out, used, MIN_ROOM, out_left);
    // Null input makes iconv write any closing shift sequence. If that fails, `used` keeps its
    // value and the spare room is cut off.
    if (iconv(as_iconv(m_handle), nullptr, nullptr, &write, &out_left) != static_cast<std::size_t>(-1))
        used = static_cast<std::size_t>(write - out.data());
    out.resize(used);
}

}
