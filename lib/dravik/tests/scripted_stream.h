#pragma once

#include "dravik/byte_stream.h"
#include "dravik/envelope.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace dravik::testing {

// A stream that plays a script of reads: byte chunks (handed out at most as
// much as each read asks for), read time-outs and failures. Once the script
// runs out it reads as the end of the stream. A time-out moves the shared test
// clock on by the read time-out then set.
class ScriptedStream final : public ByteStream {
public:
    struct Timeout { };
    struct Failure {
        int code;
    };
    using Step = std::variant<std::string, Timeout, Failure>;

    struct Shared {
        std::deque<Step> script;
        std::string written;
        std::optional<std::chrono::milliseconds> read_timeout;
        std::chrono::steady_clock::time_point now {};
        int reads { 0 };
    };

    explicit ScriptedStream(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    ReadOutcome read(std::span<std::uint8_t> buffer) override
    {
        ++m_shared->reads;
        auto& script = m_shared->script;
        if (script.empty())
            return { 0, std::nullopt };
        Step& step = script.front();
        if (auto* bytes = std::get_if<std::string>(&step)) {
            std::size_t count = std::min(buffer.size(), bytes->size());
            std::copy_n(bytes->begin(), count, buffer.begin());
            bytes->erase(0, count);
            if (bytes->empty())
                script.pop_front();
            return { count, std::nullopt };
        }
        if (std::holds_alternative<Timeout>(step)) {
            script.pop_front();
            if (m_shared->read_timeout)
                m_shared->now += *m_shared->read_timeout;
            return { 0, IoError::from_errno(EAGAIN) };
        }
        int code = std::get<Failure>(step).code;
        script.pop_front();
        return { 0, IoError::from_errno(code) };
    }

    std::optional<IoError> write_all(std::span<const std::uint8_t> data) override
    {
        m_shared->written.append(reinterpret_cast<const char*>(data.data()), data.size());
        return std::nullopt;
    }

    std::optional<IoError> set_read_timeout(std::optional<std::chrono::milliseconds> timeout) override
    {
        m_shared->read_timeout = timeout;
        return std::nullopt;
    }
    std::optional<std::chrono::milliseconds> read_timeout() const override { return m_shared->read_timeout; }

private:
    std::shared_ptr<Shared> m_shared;
};

// The bytes of one frame carrying `message`.
inline std::string frame_of(const CastMessage& message)
{
    FrameBuffer frame;
    if (!encode_frame(to_envelope(message), frame))
        return {};
    return std::string(frame.begin(), frame.end());
}

inline std::string hex_bytes(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}
