/*
 * Declares the sending side of virtual Cast connections and the parser for their messages. The
 * channel puts its own sender id on each message, while the parser stands apart and needs no
 * channel.
 */
#pragma once

#include "dravik/channels/payload.h"
#include "dravik/message_manager.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace dravik {

inline constexpr std::string_view CONNECTION_NAMESPACE = "urn:x-cast:com.google.cast.tp.connection";

namespace connection {
// Both are empty, since the type alone carries the meaning; other payload fields are dropped.
struct Connect { };
struct Close { };
}
using ConnectionMessage = std::variant<connection::Connect, connection::Close, OtherMessage>;

// Opens and closes virtual connections to "receiver-0" or an application's
// transport id. Sends only; nothing waits for an answer.
class ConnectionChannel {
public:
    ConnectionChannel(std::string sender_id, std::shared_ptr<MessageManager> manager)
        : m_sender_id(std::move(sender_id))
        , m_manager(std::move(manager))
    {
    }

    Result<void> send_connect(std::string destination) const;
    Result<void> send_connect_to_transport(std::string_view destination) const;
    Result<void> send_close(std::string destination) const;

private:
    std::string m_sender_id;
    // Shared ownership keeps the manager alive for as long as this channel exists.
    std::shared_ptr<MessageManager> m_manager;
};

Result<ConnectionMessage> parse_connection_message(const CastMessage& message);

}
