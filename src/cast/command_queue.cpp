/*
 * Carries commands from any number of senders to one session thread, and each command's outcome
 * back through a one-shot reply. Senders and receiver share one QueueShared, whose sender count
 * and receiver flag let either side notice that the other is gone. A command dropped anywhere on
 * the way still answers, because destroying its ReplySender settles the reply.
 */
#include "cast/command_queue.h"

#include <vector>

namespace kemra::cast {

bool ReplyState::settle(Result<void> outcome)
{
    // The callback is taken out under the lock and called after it, so of two racing threads only
    // one finds it set, and the callback is free to take other locks.
    CastReply deliver;
    {
        std::lock_guard lock(m_mutex);
        deliver = std::move(m_deliver);
        // A moved-from std::function has an unspecified state, so it is cleared for the test in
        // later calls.
        m_deliver = nullptr;
    }
    if (!deliver)
        return false;
    deliver(std::move(outcome));
    return true;
}

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept
{
    if (this != &other) {
        // The channel being replaced would otherwise vanish unanswered and leave its sender
        // waiting.
        if (m_state)
            m_state->settle(Error { texts::COMMAND_TIMED_OUT });
        m_state = std::move(other.m_state);
    }
    return *this;
}

ReplySender::~ReplySender()
{
    if (m_state)
        m_state->settle(Error { texts::COMMAND_TIMED_OUT });
}

void ReplySender::send(Result<void> outcome)
{
    // Moving the state out leaves m_state null, so the destructor does not settle again and a
    // second send() does nothing.
    if (auto state = std::move(m_state))
        state->settle(std::move(outcome));
}

struct QueueShared {
    std::mutex mutex;
    std::deque<CastCommand> commands;
    // Counts the CommandSender objects that hold this queue; moved-from ones hold none.
    std::size_t senders { 0 };
    bool receiver_alive { true };
};

CommandSender::CommandSender(std::shared_ptr<QueueShared> shared)
    : m_shared(std::move(shared))
{
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->senders;
}

CommandSender::CommandSender(const CommandSender& other)
    : m_shared(other.m_shared)
{
    if (m_shared) {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->senders;
    }
}

CommandSender& CommandSender::operator=(const CommandSender& other)
{
    if (this != &other) {
        CommandSender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The count stays as it is: the reference changes hands and the source is left empty.
CommandSender::CommandSender(CommandSender&& other) noexcept
    : m_shared(std::move(other.m_shared))
{
}

CommandSender& CommandSender::operator=(CommandSender&& other) noexcept
{
    if (this != &other) {
        release();
        m_shared = std::move(other.m_shared);
    }
    return *this;
}

CommandSender::~CommandSender()
{
    release();
}

void CommandSender::release()
{
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    --m_shared->senders;
    m_shared.reset();
}

std::optional<CastCommand> CommandSender::send(CastCommand command) const
{
    if (!m_shared)
        return command;
    std::lock_guard lock(m_shared->mutex);
    // Checked under the same lock as the push, so no command can land in the queue after the
    // receiver has emptied it.
    if (!m_shared->receiver_alive)
        return command;
    m_shared->commands.push_back(std::move(command));
    return std::nullopt;
}

CommandReceiver::CommandReceiver(std::shared_ptr<QueueShared> shared)
    : m_shared(std::move(shared))
{
}

CommandReceiver::~CommandReceiver()
{
    if (!m_shared)
        return;
    std::deque<CastCommand> discarded;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->receiver_alive = false;
        discarded.swap(m_shared->commands);
    }
    // Their reply channels close here, outside the lock.
}

Received CommandReceiver::try_receive()
{
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->commands.empty()) {
        CastCommand next = std::move(m_shared->commands.front());
        m_shared->commands.pop_front();
        return next;
    }
    // Looked at only once the queue is empty, so a Disconnect sent just before the last sender
    // went is still delivered.
    if (m_shared->senders == 0)
        return QueueClosed {};
    return QueueEmpty {};
}

std::pair<CommandSender, CommandReceiver> make_command_queue()
{
    auto shared = std::make_shared<QueueShared>();
    return { CommandSender(shared), CommandReceiver(shared) };
}

}
