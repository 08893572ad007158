#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace kemra {

// A bounded queue between a producer side (one or more senders) and a consumer side (one or more
// receivers, each item going to one of them): a full queue makes the producer wait; closing either
// side wakes the other.
template <typename T>
class BoundedChannel {
public:
    explicit BoundedChannel(std::size_t capacity)
        : m_capacity(capacity)
    {
    }

    enum class SendResult { Sent, Full, Closed };

    // Waits while the queue is full; false when the receiver is gone.
    bool send(T value)
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [&] { return m_items.size() < m_capacity || m_receiver_closed; });
        if (m_receiver_closed)
            return false;
        m_items.push_back(std::move(value));
        m_ready.notify_one();
        return true;
    }

    SendResult try_send(T& value)
    {
        std::lock_guard lock(m_mutex);
        if (m_receiver_closed)
            return SendResult::Closed;
        if (m_items.size() >= m_capacity)
            return SendResult::Full;
        m_items.push_back(std::move(value));
        m_ready.notify_one();
        return SendResult::Sent;
    }

    // Waits until there is room; false when the receiver is gone.
    bool wait_for_room()
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [&] { return m_items.size() < m_capacity || m_receiver_closed; });
        return !m_receiver_closed;
    }

    // The next item; none once the sender closed and the queue is empty.
    std::optional<T> receive()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_items.empty() || m_sender_closed; });
        return take_front();
    }

    // The next item when one is queued, without waiting.
    std::optional<T> try_receive()
    {
        std::lock_guard lock(m_mutex);
        return take_front();
    }

    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

    void close_sender()
    {
        std::lock_guard lock(m_mutex);
        m_sender_closed = true;
        m_ready.notify_all();
    }

    // The receiver is gone: queued items are dropped, senders stop waiting.
    void close_receiver()
    {
        std::lock_guard lock(m_mutex);
        m_receiver_closed = true;
        m_items.clear();
        m_space.notify_all();
    }

private:
    // With the lock held.
    std::optional<T> take_front()
    {
        if (m_items.empty())
            return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        m_space.notify_one();
        return value;
    }

    std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::deque<T> m_items;
    bool m_sender_closed = false;
    bool m_receiver_closed = false;
};

}
