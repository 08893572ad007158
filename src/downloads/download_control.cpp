/*
 * Carries the latest control value from a sender to one receiver through a shared, mutex-guarded
 * cell. Each write raises the cell's version, which the receiver compares with the last one it
 * saw; a waker, if set, is called after the lock is released. The cell outlives whichever end goes
 * first.
 */
#include "downloads/download_control.h"

namespace kemra::downloads {

namespace {

// Takes the held lock and gives it back unlocked, so a waker may call the receiver's methods
// without deadlock.
void wake(detail::ControlCell& cell, std::unique_lock<std::mutex>& lock)
{
    auto waker = cell.wake;
    auto value = cell.value;
    lock.unlock();
    if (waker)
        waker(value);
}

}

ControlSender::ControlSender(std::shared_ptr<detail::ControlCell> cell)
    : m_cell(std::move(cell))
{
}

ControlSender::~ControlSender()
{
    std::unique_lock lock(m_cell->mutex);
    m_cell->sender_open = false;
    wake(*m_cell, lock);
}

bool ControlSender::send(ControlValue value)
{
    std::unique_lock lock(m_cell->mutex);
    if (!m_cell->receiver_open)
        return false;
    m_cell->value = value;
    ++m_cell->version;
    wake(*m_cell, lock);
    return true;
}

ControlReceiver::ControlReceiver(std::shared_ptr<detail::ControlCell> cell)
    : m_cell(std::move(cell))
{
}

ControlReceiver::~ControlReceiver()
{
    std::lock_guard lock(m_cell->mutex);
    m_cell->receiver_open = false;
    m_cell->wake = {};
}

ControlValue ControlReceiver::current() const
{
    std::lock_guard lock(m_cell->mutex);
    return m_cell->value;
}

ControlValue ControlReceiver::take_change()
{
    std::lock_guard lock(m_cell->mutex);
    // Pause then Cancel, both unread: version 2 against m_seen 0 gives Cancel; the next call gives
    // None.
    if (m_cell->version == m_seen)
        return ControlValue::None;
    m_seen = m_cell->version;
    return m_cell->value;
}

void ControlReceiver::set_waker(std::function<void(ControlValue)> wake)
{
    std::lock_guard lock(m_cell->mutex);
    m_cell->wake = std::move(wake);
}

ControlChannel make_control_channel()
{
    auto cell = std::make_shared<detail::ControlCell>();
    return { std::make_shared<ControlSender>(cell), std::make_unique<ControlReceiver>(cell) };
}

}
