#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kemra::downloads {

// The pause or cancel signal of one running download.
enum class ControlValue : std::uint8_t { None, Pause, Cancel };

namespace detail {
struct ControlCell {
    std::mutex mutex;
    ControlValue value { ControlValue::None };
    std::uint64_t version { 0 };
    bool sender_open { true };
    bool receiver_open { true };
    std::function<void(ControlValue)> wake;
};
}

// The writing end of a latest-value cell: each write replaces the value and
// wakes the one receiver. Dropping it closes the channel (and wakes too).
class ControlSender {
public:
    explicit ControlSender(std::shared_ptr<detail::ControlCell> cell);
    ~ControlSender();
    ControlSender(const ControlSender&) = delete;
    ControlSender& operator=(const ControlSender&) = delete;

    // False when the receiver is gone; nothing is written then.
    bool send(ControlValue value);

    const detail::ControlCell* cell() const { return m_cell.get(); }

private:
    std::shared_ptr<detail::ControlCell> m_cell;
};

// The reading end, owned by the download's task and lent to the Downloader.
// Only the latest value counts: two writes before a look show the second.
class ControlReceiver {
public:
    explicit ControlReceiver(std::shared_ptr<detail::ControlCell> cell);
    ~ControlReceiver();
    ControlReceiver(const ControlReceiver&) = delete;
    ControlReceiver& operator=(const ControlReceiver&) = delete;

    ControlValue current() const;
    // The value when it was written since the last call, else none.
    ControlValue take_change();
    // Called with the latest value (on the writer's thread, under no lock of
    // ours) after every write and when the sender closes; replaces any
    // earlier one. It may still run once just after being replaced, so it
    // owns what it touches. A write that came before the waker was set is
    // still seen by take_change().
    void set_waker(std::function<void(ControlValue)> wake);
    void clear_waker() { set_waker({}); }

    bool same_channel(const ControlSender& sender) const { return sender.cell() == m_cell.get(); }

private:
    std::shared_ptr<detail::ControlCell> m_cell;
    std::uint64_t m_seen { 0 };
};

struct ControlChannel {
    std::shared_ptr<ControlSender> sender;
    std::unique_ptr<ControlReceiver> receiver;
};

// A new channel holding none.
ControlChannel make_control_channel();

}
