#pragma once

#include "dravik/channels/payload.h"
#include "dravik/message_manager.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace dravik {

inline constexpr std::string_view HEARTBEAT_NAMESPACE = "urn:x-cast:com.google.cast.tp.heartbeat";

namespace heartbeat {
struct Ping { };
struct Pong { };
}
using HeartbeatMessage = std::variant<heartbeat::Ping, heartbeat::Pong, OtherMessage>;

// Keeps the link alive: PING and PONG to the platform receiver. The device
// pings too; its caller answers each with send_pong.
class HeartbeatChannel {
public:
    HeartbeatChannel(std::string sender_id, std::string receiver_id, std::shared_ptr<MessageManager> manager)
        : m_sender_id(std::move(sender_id))
        , m_receiver_id(std::move(receiver_id))
        , m_manager(std::move(manager))
    {
    }

    Result<void> send_ping() const;
    Result<void> send_pong() const;

private:
    std::string m_sender_id;
    std::string m_receiver_id;
    std::shared_ptr<MessageManager> m_manager;
};

Result<HeartbeatMessage> parse_heartbeat_message(const CastMessage& message);

}
