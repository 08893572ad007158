/*
 * Sends and receives cast messages over one device link, turning them into framed envelopes and
 * back. Sends and reads share the stream lock, so a blocked read also holds up senders. A reply
 * wait goes through read_reply_candidate and read_message_before, and what it does not claim lands
 * in a bounded queue that receive_message empties before it touches the link. The queue lock is
 * taken before the stream lock, and put_aside must run with neither held.
 */
#include "dravik/message_manager.h"

#include "dravik/logging.h"
#include "cast_channel.pb.h"

#include <fmt/format.h>

namespace dravik {

namespace {

auto& manager_log()
{
    static auto logger = dravik_logger("dravik::message_manager");
    return *logger;
}

}

MessageManager::MessageManager(std::unique_ptr<ByteStream> stream, MessageManagerOptions options)
    : m_options(std::move(options))
    , m_stream(std::move(stream))
{
}

// Ids start at 1 and wrap to 0 after 4294967295. The counter has its own lock so that an id can be
// drawn while another thread blocks in a read.
std::uint32_t MessageManager::next_request_id()
{
    std::lock_guard lock(m_counter_mutex);
    return m_next_request_id++;
}

Result<void> MessageManager::send_cast_message(const CastMessage& message)
{
    pb::CastMessage envelope = to_envelope(message);
    std::lock_guard lock(m_stream_mutex);
    // m_send_buffer is shared by all sends, so encoding already needs the stream lock.
    DRAVIK_TRY(encode_frame(envelope, m_send_buffer));
    if (m_reader.dead())
        return CastError::io(FrameReader::dead_error());
    // One write of prefix and body: the frame leaves in as few TLS records as
    // it can, and nothing can come between its two parts.
    if (auto error = m_stream->write_all(m_send_buffer))
        return CastError::io(std::move(*error));
    if (manager_log().should_log(spdlog::level::debug))
        manager_log().debug("Message sent: {}", cast_message_text(envelope));
    return {};
}

// The caller must hold m_stream_mutex.
Result<CastMessage> MessageManager::read_locked()
{
    pb::CastMessage* envelope = DRAVIK_TRY(m_reader.read_envelope(*m_stream));
    if (manager_log().should_log(spdlog::level::debug))
        manager_log().debug("Message received: {}", cast_message_text(*envelope));
    // This moves the envelope's contents out, so the logging has to come first.
    return from_envelope(std::move(*envelope));
}

Result<CastMessage> MessageManager::read_message()
{
    std::lock_guard lock(m_stream_mutex);
    return read_locked();
}

Result<CastMessage> MessageManager::receive_message()
{
    std::lock_guard queue_lock(m_queue_mutex);
    if (!m_queue.empty()) {
        CastMessage message = std::move(m_queue.front());
        m_queue.pop_front();
        return message;
    }
    std::lock_guard stream_lock(m_stream_mutex);
    return read_locked();
}

Result<CastMessage> MessageManager::read_message_before(std::chrono::steady_clock::time_point deadline)
{
    std::lock_guard lock(m_stream_mutex);
    auto past_deadline = [&] {
        return CastError::timeout(fmt::format("no reply within {} ms", m_options.reply_deadline.count()));
    };
    // Rounded up, so 0.4 ms left becomes 1 ms and not 0, which counts as past the deadline. The
    // time spent waiting for the lock has already been used up here.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - m_options.now());
    if (left <= std::chrono::milliseconds::zero())
        return past_deadline();

    // The caller's read time-out holds unless the deadline comes sooner.
    auto caller_timeout = m_stream->read_timeout();
    bool deadline_sooner = !caller_timeout || left < *caller_timeout;
    if (deadline_sooner) {
        if (auto error = m_stream->set_read_timeout(left))
            return CastError::io(std::move(*error));
    }
    auto message = read_locked();
    // Put the caller's time-out back before looking at the outcome, so that a failed read restores
    // it too.
    if (deadline_sooner) {
        if (auto error = m_stream->set_read_timeout(caller_timeout))
            return CastError::io(std::move(*error));
    }
    if (!message && (message.error().is_io(IoKind::WouldBlock) || message.error().is_io(IoKind::TimedOut))) {
        if (deadline_sooner)
            return past_deadline();
        // Dereferencing is sound here: deadline_sooner is false only when caller_timeout has a
        // value.
        return CastError::timeout(fmt::format("no reply within the read time-out of {} ms", caller_timeout->count()));
    }
    return message;
}

Result<CastMessage> MessageManager::read_reply_candidate(std::chrono::steady_clock::time_point deadline)
{
    // Skipped frames do not extend the wait, since each round checks the same deadline again.
    for (;;) {
        auto message = read_message_before(deadline);
        // The frame was read whole, so the next one starts where it ended; a
        // stray broken frame is no reason to fail the request in flight.
        if (!message && message.error().variant() == CastError::Variant::Protobuf) {
            manager_log().debug("Skipped a frame that does not decode while waiting for a reply: {}", message.error().text());
            continue;
        }
        return message;
    }
}

void MessageManager::put_aside(CastMessage message)
{
    std::lock_guard lock(m_queue_mutex);
    // The empty check matters for a queue_limit of 0: nothing is popped from an empty queue, and
    // the newest message is still kept, so the queue then holds one.
    if (m_queue.size() >= m_options.queue_limit && !m_queue.empty()) {
        manager_log().debug("Queue of unclaimed messages is full ({}); dropping the oldest, on {}", m_queue.size(),
            m_queue.front().namespace_);
        m_queue.pop_front();
    }
    m_queue.push_back(std::move(message));
}

std::optional<IoError> MessageManager::set_read_timeout(std::optional<std::chrono::milliseconds> timeout)
{
    std::lock_guard lock(m_stream_mutex);
    return m_stream->set_read_timeout(timeout);
}

std::size_t MessageManager::queued() const
{
    std::lock_guard lock(m_queue_mutex);
    return m_queue.size();
}

}
