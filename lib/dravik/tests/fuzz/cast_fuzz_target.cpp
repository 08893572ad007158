// Fuzz target of the Cast client's receive path: any bytes off the link, read
// in pieces of varying size with read time-outs in between, must end in
// messages or errors without a crash, a leak or undefined behaviour; a decoded
// envelope must encode again to a record that decodes the same; any payload
// text must decode as a media or receiver message or fail cleanly.
#include "core/log.h"
#include "dravik/device_client.h"
#include "cast_channel.pb.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace dravik;

namespace {

// Hands out the input in pieces; a piece size of 0 is a read time-out.
class PiecewiseStream final : public ByteStream {
public:
    PiecewiseStream(std::string data, std::uint8_t pattern)
        : m_data(std::move(data))
        , m_pattern(pattern)
    {
    }

    ReadOutcome read(std::span<std::uint8_t> buffer) override
    {
        if (m_offset >= m_data.size())
            return { 0, std::nullopt };
        std::size_t piece = (m_pattern >> (m_turn++ % 8)) & 0x7 ? 1 + (m_turn * 37 + m_pattern) % 300 : 0;
        if (piece == 0)
            return { 0, IoError::from_errno(EAGAIN) };
        std::size_t count = std::min({ piece, buffer.size(), m_data.size() - m_offset });
        std::copy_n(m_data.data() + m_offset, count, buffer.data());
        m_offset += count;
        return { count, std::nullopt };
    }
    std::optional<IoError> write_all(std::span<const std::uint8_t>) override { return std::nullopt; }
    std::optional<IoError> set_read_timeout(std::optional<std::chrono::milliseconds> timeout) override
    {
        m_timeout = timeout;
        return std::nullopt;
    }
    std::optional<std::chrono::milliseconds> read_timeout() const override { return m_timeout; }

private:
    std::string m_data;
    std::uint8_t m_pattern;
    std::size_t m_offset { 0 };
    std::size_t m_turn { 0 };
    std::optional<std::chrono::milliseconds> m_timeout;
};

void round_trip(const std::uint8_t* data, std::size_t size)
{
    auto decoded = cast_message_parse_from_bytes({ data, size });
    if (!decoded)
        return;
    std::vector<std::uint8_t> encoded;
    if (!cast_message_write_to_vec(decoded.value(), encoded))
        std::abort();
    auto again = cast_message_parse_from_bytes(encoded);
    if (!again || again.value().SerializeAsString() != decoded.value().SerializeAsString())
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        for (const char* name : { "dravik", "dravik::message_manager", "dravik::channels::receiver" })
            kemra::log::set_level(name, spdlog::level::off);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    std::uint8_t mode = data[0];
    ++data;
    --size;
    if ((mode & 0xC0) == 0xC0) {
        CastMessage message { "", "receiver-0", "sender-0", std::string(reinterpret_cast<const char*>(data), size) };
        (void)parse_media_message(message);
        (void)parse_receiver_message(message);
        return 0;
    }
    if (mode & 0x80) {
        round_trip(data, size);
        return 0;
    }
    CastDeviceClient client
        = cast_device_new(std::make_unique<PiecewiseStream>(std::string(reinterpret_cast<const char*>(data), size), mode));
    // Every turn reads at least one byte or fails, so this ends.
    for (std::size_t turn = 0; turn < 4 * size + 16; ++turn) {
        auto received = cast_device_receive(client);
        if (!received && (received.error().is_io(IoKind::UnexpectedEof) || received.error().is_io(IoKind::ConnectionAborted)))
            break;
    }
    return 0;
}
