#pragma once

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kemra::cast {

namespace texts {
inline constexpr const char* NO_SESSION = "No active cast session";
inline constexpr const char* ACTOR_SHUT_DOWN = "Cast actor has shut down";
inline constexpr const char* COMMAND_TIMED_OUT = "Cast command timed out";
inline constexpr const char* NO_MEDIA_SESSION = "No media session";
}

// How a sender hears the outcome of its command: called exactly once.
using CastReply = std::function<void(Result<void>)>;

// The shared heart of one command's one-shot reply channel: the first
// outcome settles it (the reply, the time-out, or the channel closing
// unanswered); every later one is dropped.
class ReplyState {
public:
    explicit ReplyState(CastReply deliver)
        : m_deliver(std::move(deliver))
    {
    }
    // False when it had been settled before.
    bool settle(Result<void> outcome);

private:
    std::mutex m_mutex;
    CastReply m_deliver;
};

// The sending end of a reply channel, travelling in the command. Dropped
// unanswered, it tells the waiting sender "Cast command timed out".
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<ReplyState> state)
        : m_state(std::move(state))
    {
    }
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept;
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender();

    void send(Result<void> outcome);

private:
    std::shared_ptr<ReplyState> m_state;
};

namespace command {
struct LoadMedia {
    std::string url;
    std::string title;
    std::string subtitle;
    std::string mime_type;
};
struct Play { };
struct Pause { };
struct Stop { };
struct Seek {
    float seconds { 0 };
};
struct SetVolume {
    float level { 0 };
};
struct ToggleMute { };
struct Disconnect { };
}

// One request to the session thread. Every kind but Disconnect carries a reply.
struct CastCommand {
    using Body = std::variant<command::LoadMedia, command::Play, command::Pause, command::Stop, command::Seek,
        command::SetVolume, command::ToggleMute, command::Disconnect>;
    Body body;
    std::optional<ReplySender> reply;
};

struct QueueShared;

// Any number of senders; the queue's receiving side sees when the last is gone.
class CommandSender {
public:
    explicit CommandSender(std::shared_ptr<QueueShared> shared);
    CommandSender(const CommandSender& other);
    CommandSender& operator=(const CommandSender& other);
    CommandSender(CommandSender&& other) noexcept;
    CommandSender& operator=(CommandSender&& other) noexcept;
    ~CommandSender();

    // The command comes back when the receiving side is gone.
    std::optional<CastCommand> send(CastCommand command) const;

private:
    void release();
    std::shared_ptr<QueueShared> m_shared;
};

struct QueueEmpty { };
struct QueueClosed { };
using Received = std::variant<CastCommand, QueueEmpty, QueueClosed>;

// The one receiving side, the session thread's. Gone, it discards what is
// still queued with its reply channels.
class CommandReceiver {
public:
    explicit CommandReceiver(std::shared_ptr<QueueShared> shared);
    CommandReceiver(CommandReceiver&&) noexcept = default;
    CommandReceiver& operator=(CommandReceiver&&) noexcept = delete;
    CommandReceiver(const CommandReceiver&) = delete;
    ~CommandReceiver();

    // The oldest command, without waiting; QueueClosed once it is empty and
    // every sender is gone.
    Received try_receive();

private:
    std::shared_ptr<QueueShared> m_shared;
};

// An unbounded first-in first-out queue made fresh for every session.
std::pair<CommandSender, CommandReceiver> make_command_queue();

}
