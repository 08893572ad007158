#pragma once

#include "dravik/byte_stream.h"
#include "dravik/envelope.h"
#include "dravik/frame_reader.h"
#include "dravik/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace dravik {

struct MessageManagerOptions {
    // A reply wait gives up this long after it began, whatever the read
    // time-out, so a silent device cannot hold its caller for good.
    std::chrono::milliseconds reply_deadline { std::chrono::seconds(20) };
    // Unclaimed messages kept for later receives; the oldest goes first.
    std::size_t queue_limit { 256 };
    std::function<std::chrono::steady_clock::time_point()> now { [] { return std::chrono::steady_clock::now(); } };
};

// What a reply test makes of one received message.
struct NotTheAnswer { };
template <typename T>
using ReplyVerdict = std::variant<NotTheAnswer, T, CastError>;

// The only reader and writer of a device's link: request ids, framed sends,
// receives that serve put-aside messages first, and reply waits. Safe from
// any thread; the queue lock is only ever taken before the stream lock.
class MessageManager {
public:
    explicit MessageManager(std::unique_ptr<ByteStream> stream, MessageManagerOptions options = {});

    std::uint32_t next_request_id();
    Result<void> send_cast_message(const CastMessage& message);
    // The oldest put-aside message, else one frame off the link.
    Result<CastMessage> receive_message();
    // One frame off the link; never looks at the queue.
    Result<CastMessage> read_message();

    // Reads until `test` gives an answer or a refusal; every other message is
    // put aside for receive_message, and a frame that does not decode is
    // skipped. Ends with Timeout once the reply deadline has passed or a read
    // outlasted the read time-out.
    template <typename T>
    Result<T> receive_until_reply(const std::function<ReplyVerdict<T>(const CastMessage&)>& test)
    {
        auto deadline = m_options.now() + m_options.reply_deadline;
        for (;;) {
            auto message = read_reply_candidate(deadline);
            if (!message)
                return message.release_error();
            ReplyVerdict<T> verdict = test(message.value());
            if (auto* answer = std::get_if<1>(&verdict))
                return std::move(*answer);
            if (auto* refusal = std::get_if<2>(&verdict))
                return std::move(*refusal);
            put_aside(message.release_value());
        }
    }

    std::optional<IoError> set_read_timeout(std::optional<std::chrono::milliseconds> timeout);
    std::size_t queued() const;

private:
    Result<CastMessage> read_locked();
    Result<CastMessage> read_message_before(std::chrono::steady_clock::time_point deadline);
    // The next frame that decodes, read before `deadline`.
    Result<CastMessage> read_reply_candidate(std::chrono::steady_clock::time_point deadline);
    void put_aside(CastMessage message);

    MessageManagerOptions m_options;

    mutable std::mutex m_queue_mutex;
    std::deque<CastMessage> m_queue;

    std::mutex m_stream_mutex;
    std::unique_ptr<ByteStream> m_stream;
    FrameReader m_reader;
    FrameBuffer m_send_buffer;

    std::mutex m_counter_mutex;
    std::uint32_t m_next_request_id { 1 };
};

}
